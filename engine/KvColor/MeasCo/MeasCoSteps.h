// The step factories of the correction session, one per action that builds a step.
// Each answers a new step that the caller owns (reference count 1); each factory lives
// beside its step's class.
#pragma once

class MeasCoTool;

typedef MeasCoTool* (*MeasCoStepFactory)();

MeasCoTool* MeasCoNewLoad();           // "AddData", "AddFile"
MeasCoTool* MeasCoNewSave();           // "SaveFile"
MeasCoTool* MeasCoNewAverage();        // "Averaging"
MeasCoTool* MeasCoNewRemove();         // "Redundancy"
MeasCoTool* MeasCoNewCorrect();        // "Correct"
MeasCoTool* MeasCoNewCombine();        // "Merge"
MeasCoTool* MeasCoNewSmooth();         // "Smooth"
MeasCoTool* MeasCoNewRescale();        // "Rescale"
MeasCoTool* MeasCoNewBrightener();     // "Brightener"
MeasCoTool* MeasCoNewToneValue();      // "ToneValue"
MeasCoTool* MeasCoNewWhite();          // "White"
MeasCoTool* MeasCoNewBlackOverprint(); // "BlackOverprint"
