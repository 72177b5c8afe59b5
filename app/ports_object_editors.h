// The editors of objects that the board view's editor dispatch opens: the filter editor, the
// setting windows of the checks, the window toolkit's number boxes and pop-up menus, the stamp
// template window and the z-focus stamp windows.
#pragma once

namespace q7n::app {

void registerObjectEditors();

} // namespace q7n::app
