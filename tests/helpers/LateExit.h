#pragma once

// A step that runs at exit after every library has been finalised (its static objects
// destroyed, its exit handlers run), as a thread still running then, or a handler that a
// library registered before the program started, would run. One step per process.
void SetLateExitStep(void (*step)());
