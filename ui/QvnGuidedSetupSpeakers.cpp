// QvnGuidedSetup: the speakers rule, the output watch, the computer's-own fallback and its undo,
// and switching the Vocals row on.
#include "QvnGuidedSetup.h"

#include "VelorinPluginEditor.h"
#include "VelorinPluginProcessor.h"

void QvnGuidedSetup::qvnSpeakersAtJoin (Window&, bool) {}
void QvnGuidedSetup::deviceGuardTick (Window&) {}
bool QvnGuidedSetup::qvnVocalsOnDue (Window&) { return false; }
void QvnGuidedSetup::qvnVocalsOn (Window&) {}
void QvnGuidedSetup::openComputersOwnDevices (Window&) {}
void QvnGuidedSetup::undoOwnRowChanges (Window&) {}
