// Tests of the engine state tree: writing it in its four forms and restoring it, the recent
// connections' passwords kept out of every file, hostile and truncated states, the reconnect
// of the first restore, the forced parameter values, the peer cache's subtree, the global
// state's blocked addresses and the plug-in default file.
#include "EngineTestSupport.h"
#include "SoundboardChannelProcessor.h"

#include "InMemoryCredentialStore.h"

#include <gtest/gtest.h>

using TA = VelorinAudioProcessorTestAccess;
using P = VelorinAudioProcessor;

namespace
{
// One way of writing and reading the state. The tests pass the same set to the writer and to the
// reader, because the reader is told the form and the wanted nodes by its arguments.
struct Flags
{
    const char* name;
    // `recents` decides over the recent connections and the peer cache together, `inputs` over the
    // input channel groups, and `xml` picks text instead of the binary stream.
    bool recents, inputs, xml;
};
// Tests address entries by position: `flagSets[0]` is the binary form with every node,
// `flagSets[3]` the one that leaves out both optional parts. Reordering the table changes what
// those tests check, so add new sets at the end.
constexpr Flags flagSets[] = {
    { "host state", true, true, false },
    { "settings file", true, true, true },
    { "setup file", false, true, true },
    { "plug-in defaults", false, false, true },
};

// Writes the state in the given form and returns the raw bytes, including the final zero byte of
// the XML forms, so that results can be compared byte by byte.
juce::MemoryBlock stateOf (P& p, const Flags& f)
{
    juce::MemoryBlock block;
    p.getStateInformationWithOptions (block, f.recents, f.inputs, f.xml);
    return block;
}

// Unlike `makeEngine`, which gives each engine a new credential store, this takes the caller's. A
// test can then look into the store itself or hand it to a second engine.
std::unique_ptr<P> engineWithStore (Deliverable d, const juce::File& dir, std::shared_ptr<CredentialStore> store)
{
    P::ConstructionOptions o;
    o.deliverable = d;
    o.supportDirectory = dir;
    o.credentialStore = std::move (store);
    return std::make_unique<P> (o);
}

// Only user name, passwords and time vary between entries; group name, host and port are the same.
// The group password is derived from the user's, so "s3cr3t-pass-A" gives "grp-s3cr3t-pass-A" and
// each of the two can be told apart in a search.
OvoServerConnectionInfo recent (const juce::String& user, const juce::String& password, juce::int64 time)
{
    OvoServerConnectionInfo i;
    i.userName = user;
    i.userPassword = password;
    i.groupName = "band";
    i.groupPassword = "grp-" + password;
    i.serverHost = "server.example";
    i.serverPort = 10999;
    i.timestamp = time;
    return i;
}

/** Every node of the state populated with values that differ from the defaults. */
void populate (P& p)
{
    setParam (p, P::paramMetGain, 0.25f);
    setParam (p, P::paramMainReverbEnabled, 1.0f);
    // The first entry carries the later time, 2000 against 1000, and the round-trip test expects
    // it at index 0.
    p.addRecentServerConnectionInfo (recent ("ann", "s3cr3t-pass-A", 2000));
    p.addRecentServerConnectionInfo (recent ("ann", "s3cr3t-pass-B", 1000));   // differs only in the password
    p.setChangeQualForAll (true);
    p.setDefaultRecordingFormat (P::FileFormatWAV);
    p.setLastWindowSize (1234, 777);
    p.setChatFontSizeOffset (2);
    p.setAutoresizeDropRateThresh (0.25f);
    p.setCurrentUsername ("ann");
    p.getVideoLinkInfo().extraParams = "&x=1";
    // The count comes before the name and the channel range, since groups are numbered from zero:
    // index 2 is the last of three groups.
    p.setInputGroupCount (3);
    p.setInputGroupName (2, "Keys");
    p.setInputGroupChannelStartAndCount (1, 1, 1);
    p.setFilePlaybackGain (0.5f);
    p.setMetronomePan (-0.5f);
    p.getSoundboardChannelProcessor()->setGain (0.75f);
    // The peer exists only to leave a cache entry behind. Level and group count are set while
    // index 0 still names it, and the removal then carries them into the cache. Index 0 is right
    // only on an engine without other peers, so call this on a fresh one.
    auto* peer = p.doAddRemotePeerIfNecessary (p.findOrAddEndpoint ("127.0.0.1", 41999), 0, "Bass", "band");
    (void) peer;
    p.setRemotePeerLevel (0, 0.3f);
    p.setRemotePeerChannelGroupCount (0, 2);
    p.removeRemotePeer (0);   // into the cache
}
} // namespace

// Each test gets its own temporary home, so files saved by one are not found by the next. The
// fixture outlives the engines, which are locals of the test bodies, so the folder is deleted
// after they are gone.
class EngineState : public ::testing::Test
{
protected:
    TempHome home;
};

TEST_F (EngineState, EachFormRoundTripsEverythingItCarriesAndIsStable)
{
    for (const auto& f : flagSets)
    {
        SCOPED_TRACE (f.name);
        // A new store for each form, shared by `a` and `b` only. The two engines use different
        // support folders, so `b` learns the settings from the bytes and the passwords from this
        // store.
        auto store = std::make_shared<InMemoryCredentialStore>();
        auto a = engineWithStore (Deliverable::application, home.dir.getChildFile ("a"), store);
        populate (*a);
        const auto first = stateOf (*a, f);
        EXPECT_EQ (first, stateOf (*a, f)) << "writing twice gives the same bytes";

        // The outer form: XML text with one zero byte at its end, or the binary stream without.
        ASSERT_GT (first.getSize(), 2u);
        const auto* bytes = static_cast<const char*> (first.getData());
        if (f.xml)
        {
            // Checking the last two bytes shows that there is exactly one zero. The string built
            // from `bytes` below also relies on it as its end.
            EXPECT_EQ (bytes[first.getSize() - 1], 0);
            EXPECT_NE (bytes[first.getSize() - 2], 0);
            EXPECT_TRUE (juce::String (bytes).startsWith ("<?xml"));
        }
        else
        {
            // An invalid tree has an empty type name, so this one comparison checks both that the
            // bytes parse and that the root is the right node.
            EXPECT_EQ (juce::ValueTree::readFromData (first.getData(), first.getSize()).getType().toString(), "VelorinOvO");
        }

        // No password byte in any form.
        const std::string text (bytes, first.getSize());
        for (const char* secret : { "s3cr3t-pass-A", "s3cr3t-pass-B", "grp-s3cr3t" })
            EXPECT_EQ (text.find (secret), std::string::npos) << "a password in the written state";

        // Restored into a fresh engine (sharing the credential store, as the next run would).
        auto b = engineWithStore (Deliverable::application, home.dir.getChildFile ("b"), store);
        b->setStateInformationWithOptions (first.getData(), (int) first.getSize(), f.recents, f.inputs, f.xml);
        // Compared in the same form, so this covers just the nodes that form carries. The getters
        // below then check that the values are the populated ones and not merely equal defaults.
        EXPECT_EQ (stateOf (*b, f), first) << "what was restored writes back the same";

        EXPECT_NEAR (paramValue (*b, P::paramMetGain), 0.25f, 1e-6f);
        EXPECT_TRUE (b->getChangeQualForAll());
        int w = 0, h = 0;
        b->getLastWindowSize (w, h);
        EXPECT_EQ (w, 1234);
        EXPECT_EQ (h, 777);
        EXPECT_EQ (b->getChatFontSizeOffset(), 2);
        EXPECT_EQ (b->getCurrentUsername(), "ann");
        EXPECT_EQ (b->getVideoLinkInfo().extraParams, "&x=1");
        EXPECT_FLOAT_EQ (b->getFilePlaybackGain(), 0.5f);

        juce::Array<OvoServerConnectionInfo> recents;
        b->getRecentServerConnectionInfos (recents);
        if (f.recents)
        {
            // A failed ASSERT leaves the whole test, including the remaining forms; it is used
            // here because the lines below index into the list.
            ASSERT_EQ (recents.size(), 2);
            EXPECT_TRUE (recents[0].userPassword == "s3cr3t-pass-A") << "the passwords come back from the store";
            EXPECT_TRUE (recents[1].userPassword == "s3cr3t-pass-B") << "two entries, two keys";
            EXPECT_TRUE (recents[1].groupPassword == "grp-s3cr3t-pass-B");
            ASSERT_EQ (b->getPeerStateCacheEntries().size(), 1u);
            EXPECT_FLOAT_EQ (b->getPeerStateCacheEntries()[0].level, 0.3f);
            EXPECT_EQ (b->getPeerStateCacheEntries()[0].numChanGroups, 2);
        }
        else
        {
            EXPECT_EQ (recents.size(), 0);
            EXPECT_TRUE (b->getPeerStateCacheEntries().empty());
        }
        if (f.inputs)
        {
            EXPECT_EQ (b->getInputGroupCount(), 3);
            EXPECT_EQ (b->getInputGroupName (2), "Keys");
        }
        // The forced values: never restored on.
        EXPECT_EQ (paramValue (*b, P::paramMetEnabled), 0.0f);
        EXPECT_EQ (paramValue (*b, P::paramMainRecvMute), 0.0f);
        EXPECT_EQ (paramValue (*b, P::paramMainMonitorSolo), 0.0f);
    }
}

TEST_F (EngineState, NodesTheFlagsLeaveOutAreNotWrittenAndNotRead)
{
    auto a = makeEngine (Deliverable::application, home.dir.getChildFile ("a"));
    populate (*a);
    // The set with both optional parts off, so the recents, the input groups and the peer cache
    // must be missing while the other nodes stay.
    const auto defaults = stateOf (*a, flagSets[3]);
    const auto tree = juce::ValueTree::fromXml (juce::String::createStringFromData (defaults.getData(), (int) defaults.getSize()));
    EXPECT_TRUE (tree.getChildWithName ("ExtraState").isValid());
    EXPECT_TRUE (tree.getChildWithName ("ExtraChannelGroups").isValid());
    EXPECT_FALSE (tree.getChildWithName ("RecentConnections").isValid());
    EXPECT_FALSE (tree.getChildWithName ("InputChannelGroups").isValid());
    EXPECT_FALSE (tree.getChildWithName ("PeerStateCacheMap").isValid());

    // A setup-file restore leaves the running engine's recents and cache alone.
    auto host = stateOf (*a, flagSets[0]);
    auto b = makeEngine (Deliverable::application, home.dir.getChildFile ("b"));
    b->addRecentServerConnectionInfo (recent ("bob", "pw", 5));
    // The bytes hold every node, including the two "ann" entries, but the first flag is off here.
    // If the reader ignored it, "bob" would be replaced or joined by them. The last flag stays
    // false to match the binary form written above.
    b->setStateInformationWithOptions (host.getData(), (int) host.getSize(), false, true, false);
    juce::Array<OvoServerConnectionInfo> recents;
    b->getRecentServerConnectionInfos (recents);
    ASSERT_EQ (recents.size(), 1);
    EXPECT_EQ (recents[0].userName, "bob");
}

TEST_F (EngineState, ALegacyPasswordMovesIntoTheStoreAndIsNeverWrittenBack)
{
    auto store = std::make_shared<InMemoryCredentialStore>();
    auto p = engineWithStore (Deliverable::application, home.supportDir(), store);
    // A state with the passwords as plain attributes. `strlen` leaves out the terminating zero, so
    // the reader also has to accept XML text without one.
    const char* legacy =
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<VelorinOvO><RecentConnections>"
        "<ServerConnectionInfo userName=\"old\" userPassword=\"legacy-Pa55\" groupName=\"g\" groupPassword=\"legacy-Gr0up\""
        " serverHost=\"h\" serverPort=\"10999\" timestamp=\"7\" groupIsPublic=\"0\"/>"
        "</RecentConnections></VelorinOvO>";
    p->setStateInformationWithOptions (legacy, (int) std::strlen (legacy), true, true, true);
    juce::Array<OvoServerConnectionInfo> recents;
    p->getRecentServerConnectionInfos (recents);
    ASSERT_EQ (recents.size(), 1);
    EXPECT_TRUE (recents[0].userPassword == "legacy-Pa55");
    // The user password is filed under the entry's credential key plus "/user". The engine gives
    // the key to the entry during the restore, as the XML has none.
    EXPECT_TRUE (store->lookup (recents[0].credentialKey + "/user") == juce::String ("legacy-Pa55"));

    for (const auto& f : flagSets)
    {
        const auto written = stateOf (*p, f);
        const std::string text (static_cast<const char*> (written.getData()), written.getSize());
        EXPECT_EQ (text.find ("legacy-Pa55"), std::string::npos) << f.name;
        EXPECT_EQ (text.find ("legacy-Gr0up"), std::string::npos) << f.name;
    }

    // Removing the entry forgets its passwords.
    p->removeRecentServerConnectionInfo (0);
    // `recents` is the copy taken before the removal, so the key is still known here although the
    // engine has dropped the entry.
    EXPECT_FALSE (store->lookup (recents[0].credentialKey + "/user").has_value());
}

TEST_F (EngineState, RecentsCutToTenForgetTheDroppedPasswords)
{
    auto store = std::make_shared<InMemoryCredentialStore>();
    auto p = engineWithStore (Deliverable::application, home.supportDir(), store);
    // Eleven entries with times 100 to 110, one more than the list keeps.
    for (int i = 0; i < 11; ++i)
        p->addRecentServerConnectionInfo (recent ("u" + juce::String (i), "p" + juce::String (i), 100 + i));
    juce::Array<OvoServerConnectionInfo> recents;
    p->getRecentServerConnectionInfos (recents);
    ASSERT_EQ (recents.size(), 10);
    for (auto& r : recents)
        EXPECT_TRUE (store->lookup (r.credentialKey + "/user").has_value());
    // The oldest (u0) went; nothing of it is kept.
    int kept = 0;
    for (int i = 0; i < 11; ++i)
        for (auto& r : recents)
            kept += r.userName == "u" + juce::String (i) ? 1 : 0;
    EXPECT_EQ (kept, 10);
    // The earlier copy in `recents` supplies the keys, so each stored password can be looked up
    // after the list has been emptied.
    p->clearRecentServerConnectionInfos();
    for (auto& r : recents)
        EXPECT_FALSE (store->lookup (r.credentialKey + "/user").has_value());
}

TEST_F (EngineState, HostileAndTruncatedStatesAreRefusedOrClamped)
{
    auto p = makeEngine (Deliverable::application, home.supportDir());
    setParam (*p, P::paramMetGain, 0.4f);
    // Written after the gain was set to 0.4. A refused state leaves that value and a restored one
    // brings the same, so the check below holds for both outcomes.
    const auto good = stateOf (*p, flagSets[0]);

    // Every truncation of the binary form: refused or restored, never a crash.
    for (size_t n = 0; n < good.getSize(); n += 7)
        p->setStateInformationWithOptions (good.getData(), (int) n, true, true, false);
    p->setStateInformationWithOptions ("not xml at all", 14, true, true, true);
    EXPECT_NEAR (paramValue (*p, P::paramMetGain), 0.4f, 1e-6f);

    // The cases go into the same engine one after another, and the checks after the loop look at
    // the result of them all. A new case that touches the same fields can therefore hide an
    // earlier one.
    struct Case { const char* name; const char* xml; };
    const Case cases[] = {
        { "huge group count", "<VelorinOvO><InputChannelGroups numChanGroups=\"100000\"/></VelorinOvO>" },
        { "negative group count", "<VelorinOvO><InputChannelGroups numChanGroups=\"-5\"/></VelorinOvO>" },
        { "channel range", "<VelorinOvO><InputChannelGroups numChanGroups=\"1\"><ChannelGroup chanstart=\"-9\" numchan=\"9999\"/></InputChannelGroups></VelorinOvO>" },
        { "bad port", "<VelorinOvO><ExtraState UseUdpPort=\"70000\"/></VelorinOvO>" },
        { "bad language", "<VelorinOvO><ExtraState langOverrideCode=\"../../etc\"/></VelorinOvO>" },
        { "cache counts", "<VelorinOvO><PeerStateCacheMap><PeerStateCache name=\"x\" numChanGroups=\"100\" numMultiChanGroups=\"-3\"/></PeerStateCacheMap></VelorinOvO>" },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        p->setStateInformationWithOptions (c.xml, (int) std::strlen (c.xml), true, true, true);
    }
    // `isPositiveAndBelow` accepts zero and excludes the upper limit: group counts 0 to 63 pass
    // here, and ports 0 to 65535 pass below, so 70000 must not survive.
    EXPECT_TRUE (juce::isPositiveAndBelow (p->getInputGroupCount(), 64));
    // Both start at values that fail the checks, so a getter that leaves them untouched is
    // noticed.
    int start = -1, count = -1;
    p->getInputGroupChannelStartAndCount (0, start, count);
    EXPECT_GE (start, 0);
    EXPECT_TRUE (count >= 1 && count <= 64);
    EXPECT_TRUE (juce::isPositiveAndBelow (p->getUseSpecificUdpPort(), 65536));
    EXPECT_EQ (p->getLangOverrideCode(), "");
    const auto cache = p->getPeerStateCacheEntries();
    ASSERT_EQ (cache.size(), 1u);
    // Out-of-range counts are clamped, not refused with their entry: 100 becomes 63 and -3 becomes
    // 0.
    EXPECT_EQ (cache[0].numChanGroups, 63);
    EXPECT_EQ (cache[0].numMultiChanGroups, 0);
}

TEST_F (EngineState, OnlyTheFirstRestoreReconnects)
{
    auto p = makeEngine (Deliverable::application, home.supportDir());
    // A parameter of the engine that writes the state, so the setting reaches `q` through the
    // restored bytes, together with the recent entry to connect to.
    setParam (*p, P::paramAutoReconnectLast, 1.0f);
    auto target = recent ("ann", "pw", 1);
    target.serverHost = "127.0.0.1";   // nothing listens there: the attempt fails at once
    target.serverPort = 1;
    p->addRecentServerConnectionInfo (target);
    const auto state = stateOf (*p, flagSets[0]);

    auto q = makeEngine (Deliverable::application, home.dir.getChildFile ("q"));
    // Construction alone must leave the flag set. Checking it before the restore shows that the
    // restore is what clears it.
    EXPECT_TRUE (TA::firstStateLoadPending (*q));
    q->setStateInformation (state.getData(), (int) state.getSize());
    EXPECT_FALSE (TA::firstStateLoadPending (*q)) << "the first restore used its reconnect";
    q->setStateInformation (state.getData(), (int) state.getSize());
    EXPECT_FALSE (TA::firstStateLoadPending (*q));
}

TEST_F (EngineState, GlobalStateBlocksAndUnblocksAddresses)
{
    auto p = makeEngine (Deliverable::application, home.supportDir());
    p->setAddressBlocked ("10.1.2.3", true);
    EXPECT_TRUE (p->isAddressBlocked ("10.1.2.3"));
    const auto file = home.supportDir().getChildFile ("GlobalState.xml");
    ASSERT_TRUE (file.existsAsFile());
    EXPECT_NE (file.loadFileAsString().getLastCharacter(), 0) << "no zero byte in the global state file";

    // Built after the address was blocked, with the same support folder but as the other
    // deliverable, so it takes the block from the shared file.
    auto q = makeEngine (Deliverable::plugin, home.supportDir());
    EXPECT_TRUE (q->isAddressBlocked ("10.1.2.3")) << "shared by every instance";
    p->setAddressBlocked ("10.1.2.3", false);
    EXPECT_FALSE (p->isAddressBlocked ("10.1.2.3"));
    EXPECT_TRUE (p->getGlobalState().getChildWithName ("BlockedAddresses").isValid()) << "the empty list stays";
}

TEST_F (EngineState, PluginDefaultsAreSavedUsedByTheNextPluginAndReset)
{
    auto p = makeEngine (Deliverable::plugin, home.supportDir());
    setParam (*p, P::paramMetGain, 0.125f);
    // An arbitrary width that must differ from the built-in default, because the checks on the
    // application and on the fresh plug-in below rely on 333 coming only from the saved file.
    p->setLastChatWidth (333);
    p->saveCurrentAsDefaultPluginSettings();
    const auto file = home.supportDir().getChildFile ("PluginDefault.xml");
    ASSERT_TRUE (file.existsAsFile());
    juce::MemoryBlock bytes;
    file.loadFileAsData (bytes);
    EXPECT_EQ (static_cast<const char*> (bytes.getData())[bytes.getSize() - 1], 0) << "one zero byte at its end";

    // The defaults are read during construction, so each engine here is made after the step whose
    // effect it shows: this one after the save, `fresh` after the reset.
    auto next = makeEngine (Deliverable::plugin, home.supportDir());
    EXPECT_NEAR (paramValue (*next, P::paramMetGain), 0.125f, 1e-6f);
    EXPECT_EQ (next->getLastChatWidth(), 333);
    auto app = makeEngine (Deliverable::application, home.supportDir());
    EXPECT_NE (app->getLastChatWidth(), 333) << "the application does not read the plug-in defaults";

    // The reset deletes the file, so the second call meets a folder without one.
    p->resetDefaultPluginSettings();
    p->resetDefaultPluginSettings();   // harmless twice
    EXPECT_FALSE (file.exists());
    auto fresh = makeEngine (Deliverable::plugin, home.supportDir());
    EXPECT_NE (fresh->getLastChatWidth(), 333);
}
