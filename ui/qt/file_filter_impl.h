// The toolkit's file dialogs narrowed by a rule on each entry: the platform's open dialog, the
// navigation dialogs and the open panels all list only what their rule accepts.
#pragma once

#include <QFileSystemModel>
#include <QSortFilterProxyModel>

#include <filesystem>
#include <functional>
#include <utility>

namespace q7n::ui {

class PathFilterModel final : public QSortFilterProxyModel {
public:
    // Whether the entry is listed; `folder` tells a folder (or a link to one).
    using Rule = std::function<bool(const std::filesystem::path& entry, bool folder)>;
    PathFilterModel(Rule rule, QObject* parent) : QSortFilterProxyModel(parent), rule_(std::move(rule)) {}

protected:
    bool filterAcceptsRow(int row, const QModelIndex& parent) const override {
        const auto* files = qobject_cast<const QFileSystemModel*>(sourceModel());
        if (!files) return true;
        const QModelIndex index = files->index(row, 0, parent);
        return rule_(std::filesystem::path(files->filePath(index).toStdString()), files->isDir(index));
    }

private:
    Rule rule_;
};

} // namespace q7n::ui
