// The real main window in a group on a real connection server (on 127.0.0.1) that goes away and
// comes back on the same port, with a second engine in the group streaming to it: the window
// says once that the server was lost (its status text, a chat status line, the label under its
// Disconnect button in place of a frozen clock) and stays in the group while the peers play on,
// says once that the server is back, and standard error gets one line per change from each
// engine's connection client instead of one per attempt to reconnect. A screenshot of the
// window with its chat is kept.
#include "VelorinPluginEditor.h"

#include "ChatView.h"
#include "MainWindowWithAMember.h"
#include "message_pump.h"
#include "test_artefacts.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <unistd.h>

namespace {

using P = VelorinAudioProcessor;

/** Standard error (file descriptor 2) into a file for the object's life; what came is read
    back, and written on to the real standard error as well when it ends. */
class CapturedStandardError
{
public:
    explicit CapturedStandardError (const juce::File& into) : file (into)
    {
        std::fflush (stderr);
        saved = ::dup (2);
        std::FILE* f = std::fopen (file.getFullPathName().toRawUTF8(), "w");
        if (f != nullptr)
        {
            ::dup2 (::fileno (f), 2);
            std::fclose (f);
        }
    }

    ~CapturedStandardError()
    {
        end();
        const auto text = file.loadFileAsString();
        std::fputs (text.toRawUTF8(), stderr);
        std::fflush (stderr);
    }

    /** Back to the real standard error; the text captured. */
    juce::String end()
    {
        if (saved >= 0)
        {
            std::fflush (stderr);
            ::dup2 (saved, 2);
            ::close (saved);
            saved = -1;
        }
        return file.loadFileAsString();
    }

private:
    juce::File file;
    int saved = -1;
};

int linesWith (const juce::String& text, const juce::String& part)
{
    int n = 0;
    for (const auto& line : juce::StringArray::fromLines (text))
        if (line.contains (part))
            ++n;
    return n;
}

struct MainWindowServerLoss : MainWindowWithAMember
{
    void SetUp() override
    {
        ASSERT_NO_FATAL_FAILURE (setUpWith (1000, 700, true));
        engine->setRateAndBufferSizeDetails (48000.0, 256);
        engine->prepareToPlay (48000.0, 256);
    }

    ChatView& chat() { return *dynamic_cast<ChatView*> (window->chatView.get()); }

    /** The engine's chat status lines with the text. */
    int statusLines (const juce::String& text)
    {
        int n = 0;
        for (int i = 0; i < engine->getNumberChatEvents(); ++i)
        {
            const auto line = engine->getChatEvent (i);
            if (line.type == VLChatEvent::localStatus && line.message == text)
                ++n;
        }
        return n;
    }

    /** How often the chat's transcript shows the text. */
    int shownInChat (const juce::String& text)
    {
        const auto transcript = chat().chatTextEditor.getText();
        int n = 0;
        for (int at = transcript.indexOf (text); at >= 0; at = transcript.indexOf (at + 1, text))
            ++n;
        return n;
    }
};

} // namespace

TEST_F (MainWindowServerLoss, TheWindowSaysWhenTheServerIsLostAndWhenItIsBackAndThePeersPlayOn)
{
    // The window joins "band" as the application's command line makes it; bob joins too.
    OvoServerConnectionInfo info;
    info.userName = "ann";
    info.groupName = "band";
    info.serverHost = "127.0.0.1";
    info.serverPort = server.port;
    window->connectWithInfo (info, false);
    ASSERT_TRUE (pumpUntil ([&] { return engine->getCurrentJoinedGroup() == "band"; }, 15000));
    ASSERT_TRUE (bobJoins ("band"));

    // They play to each other (their audio threads stood in for).
    engine_net::StreamPump pump ({ engine.get(), bob.get() });
    ASSERT_TRUE (pumpUntil ([&] {
        return engine->getNumberRemotePeers() == 1 && engine->getRemotePeerConnected (0) && engine->getRemotePeerRecvBytes (0) > 0;
    }, 15000));
    window->updateState (true);
    ASSERT_TRUE (x11_input::click (*window->chatButton, window->chatButton->getLocalBounds().getCentre()));
    ASSERT_TRUE (pumpUntil ([&] { return chat().isShowing(); }, 3000));
    EXPECT_EQ (window->connectButton->getButtonText(), "Disconnect");

    const juce::String lost = "Lost the connection to the server, reconnecting...", back = "Reconnected to the server";
    juce::String errors;
    {
        CapturedStandardError captured (home.dir.getChildFile ("stderr.txt"));

        // The server goes. The window says so once; it stays in the group with its peer.
        const int port = server.port;
        server.stop();
        ASSERT_TRUE (pumpUntil ([&] { return statusLines (lost) == 1; }, 8000)) << "the window said nothing of the loss";
        EXPECT_EQ (panel().getServerStatusLabel().getText(), lost);
        EXPECT_TRUE (pumpUntil ([&] { return window->connectionTimeLabel->getText() == "Reconnecting..."; }, 3000))
            << "the clock's label shows " << window->connectionTimeLabel->getText();
        EXPECT_EQ (window->connectButton->getButtonText(), "Disconnect") << "the window left the group it is still playing in";

        // While it is away (several attempts to get back, one a second), the audio goes on and
        // nothing more is said.
        const auto bytesAtLoss = engine->getRemotePeerRecvBytes (0);
        pumpMessages (3500);
        EXPECT_EQ (engine->getNumberRemotePeers(), 1);
        EXPECT_GT (engine->getRemotePeerRecvBytes (0), bytesAtLoss) << "the peer's audio stopped with the server";
        EXPECT_EQ (statusLines (lost), 1);
        EXPECT_EQ (panel().getServerStatusLabel().getText(), lost) << "a failed attempt replaced the status";
        EXPECT_TRUE (test_artefacts::screenshot (*window, "server-lost").existsAsFile());

        // Back on the same port: the window is connected and in the group again, and says so once.
        ASSERT_TRUE (server.start (port));
        ASSERT_TRUE (pumpUntil ([&] { return statusLines (back) == 1; }, 15000)) << "the window said nothing of the return";
        ASSERT_TRUE (pumpUntil ([&] { return engine->isConnectedToServer() && engine->getCurrentJoinedGroup() == "band"; }, 8000));
        ASSERT_TRUE (pumpUntil ([&] { return bobEvents.count ("joined:1:band") == 2; }, 8000));
        pumpMessages (1500);   // a second or so more, for any line still to come
        errors = captured.end();
    }

    EXPECT_EQ (statusLines (lost), 1);
    EXPECT_EQ (statusLines (back), 1);
    EXPECT_EQ (shownInChat (lost), 1);
    EXPECT_EQ (shownInChat (back), 1);
    EXPECT_TRUE (pumpUntil ([&] { return window->connectionTimeLabel->getText().containsChar (':'); }, 3000))
        << "the clock did not come back: " << window->connectionTimeLabel->getText();
    EXPECT_EQ (engine->getNumberRemotePeers(), 1);
    EXPECT_TRUE (test_artefacts::screenshot (*window, "server-back").existsAsFile());

    // One line per change from each of the two engines' clients, none per attempt.
    EXPECT_EQ (linesWith (errors, "ovo_client: connection closed by server"), 2) << errors;
    EXPECT_EQ (linesWith (errors, "ovo_client: couldn't connect"), 0) << errors;
    EXPECT_EQ (linesWith (errors, "ovo_client: connected to the server again"), 2) << errors;
}
