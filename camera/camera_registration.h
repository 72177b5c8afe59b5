// The camera layer's part of the start-up list: its answers to the machine layer's camera slots,
// the object store's and the program save's camera questions, and its pixel kernels in the worker
// task pool.
#pragma once

namespace q7n::camera {

// Fills the hook bags that the layers below read (once, at start-up).
void registerServices();
// The DOAL lighting's answers: the wanted world, the phase and leave-side settings of a program
// load and save (part of registerServices).
void registerDOALServices();
// Registers the camera's band-split kernels with the worker task pool (before its first job).
void registerPoolJobs();
// Registers the frame turn with the worker task pool.
void registerTurnJob();

} // namespace q7n::camera
