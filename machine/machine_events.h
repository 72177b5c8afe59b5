// The numbered machine events through which the run, the main window and the line links switch
// the controller's outputs.
#pragma once

// Carries out one machine event; its result (0 failure).
long eventOut(long event);
