// What the guided setup's tests share: the process-wide tuning put back after a test, and a plan
// written by its three channels.
#pragma once

#include "QvnDefaultSetup.h"

#include <utility>

/** Puts the process-wide tuning back as the test found it; may start the test on another. */
struct KeepTuning
{
    KeepTuning() = default;
    explicit KeepTuning (QvnDefaultSetup::Tuning forTheTest) { QvnDefaultSetup::tuning() = std::move (forTheTest); }
    ~KeepTuning() { QvnDefaultSetup::tuning() = kept; }

    const QvnDefaultSetup::Tuning kept = QvnDefaultSetup::tuning();

    KeepTuning (const KeepTuning&) = delete;
    KeepTuning& operator= (const KeepTuning&) = delete;
};

/** The plan of a mic, an instrument and a loopback channel (-1: none). */
inline QvnDefaultSetup::Plan plan (int mic, int instrument, int loopback)
{
    QvnDefaultSetup::Plan p;
    p.mic = mic;
    p.instrument = instrument;
    p.loopback = loopback;
    return p;
}
