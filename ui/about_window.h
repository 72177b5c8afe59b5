// The about window.
#pragma once

// Opens the about window; its result (0 when it did not open).
short Open_AboutVuzo();
