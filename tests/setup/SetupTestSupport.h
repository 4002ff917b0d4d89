// What the guided setup's tests share: the process-wide tuning put back after a test, and a plan
// written by its three channels.
#pragma once

#include "QvnDefaultSetup.h"


/** Puts the process-wide tuning back as the test found it; may start the test on another. */
using KeepTuning = QvnDefaultSetup::TuningScope;

/** The plan of a mic, an instrument and a loopback channel (-1: none). */
inline QvnDefaultSetup::Plan plan (int mic, int instrument, int loopback) { return { mic, instrument, loopback }; }
