#include "app/app.h"

#include <QApplication>

int main(int argc, char** argv) {
    QApplication application(argc, argv);
    q7n::app::registerStartUp();
    return 0;
}
