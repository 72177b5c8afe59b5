// A view of the main window that the older drawing code addresses by item number: the message
// line (1), the live camera view (2), the board overview map (3) and the preview area (4). The
// layout files place them; the controller numbers them once at start-up (assignMY_View).
#pragma once

#include <QColor>
#include <QString>
#include <QWidget>

struct MainMyView : public QWidget {
    explicit MainMyView(QWidget* parent = nullptr) : QWidget(parent) {}

    // The item number; 0 for a view the controller did not assign.
    int itemID = 0;

    // The message line's model (item 1): its text, text size (0: the view's own), colour, inverse
    // video for the next drawing (the view clears it after drawing) and the comma-separated
    // pictures drawn at the left of the text.
    char char_Message[256] = {};
    short textsize = 0;
    QColor fontColor = Qt::black;
    bool invert = false;
    QString iconImageName;
};
