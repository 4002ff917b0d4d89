// The guided setup's window fixture itself: hooks reach the doubles, a scripted device opens.
#include "GuidedSetupTestSupport.h"

TEST (GuidedSetupFixture, HooksReachTheDoublesAndAScriptedDeviceOpens)
{
    GuidedSetupWindow f;
    f.script->attach (ScriptedAudioDevice ("Scarlett 2i2 4th Gen"));
    f.open();
    ASSERT_NE (f.neighbours->setup, nullptr);
    ASSERT_NE (f.neighbours->connect, nullptr);
    EXPECT_EQ (f.useDevice ("Scarlett 2i2 4th Gen", 48000, 128), "");
    ASSERT_NE (QvnGuidedSetup::openDevice (*f.window), nullptr);
    EXPECT_TRUE (QvnGuidedSetup::store (*f.window, "qvnOtherIs", "Keys"));
    EXPECT_EQ (QvnGuidedSetup::setting (*f.window, "qvnOtherIs"), "Keys");
}
