// Objects the run hides for the moment (while the NG area objects of a field are inspected) and
// shows again afterwards. Such an object carries the hidden flag together with its temporary mark
// (kObjFlags204TempHidden); an object the operator hid carries the hidden flag alone and stays
// hidden. Main thread only.
#pragma once

// When the current side has NG solder (SOLD) objects, they lose their result and every shown
// object of kinds 0 to 9 is hidden for the moment; the number of NG solder objects (0, with
// nothing hidden, when there is none).
int PushTempHideForNGAreaType();

// Every object of the current side marked hidden for the moment is shown again and unmarked;
// how many.
int PopTempHide();
