// The opener of web addresses and files: which targets it passes on, that the target reaches
// xdg-open as one argument that no shell reads, that open() does not wait for the handler, and
// that every child is reaped. A stand-in xdg-open on PATH records its arguments.
#include "ExternalOpener.h"

#include "message_pump.h"
#include "scoped_environment.h"
#include "unique_temp_folder.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

namespace {

/** A folder on PATH alone with a stand-in xdg-open, which writes its argument count and
    arguments (one a line) to a file beside it, waits while a "hold" file exists, and exits. */
struct FakeXdgOpen
{
    FakeXdgOpen()
    {
        script.replaceWithText ("#!/bin/sh\n"
                                "dir=$(dirname \"$0\")\n"
                                "printf '%s\\n' \"$#\" \"$@\" > \"$dir/args.tmp\"\n"
                                "mv \"$dir/args.tmp\" \"$dir/args.txt\"\n"
                                "while [ -e \"$dir/hold\" ]; do sleep 0.05; done\n",
                                false, false, "\n");   // plain line ends: "/bin/sh\r" names no program
        ::chmod (script.getFullPathName().toRawUTF8(), 0700);
    }
    ~FakeXdgOpen() { folder.deleteRecursively(); }

    juce::StringArray recordedArguments() const
    {
        juce::StringArray lines;
        lines.addLines (folder.getChildFile ("args.txt").loadFileAsString());
        lines.removeEmptyStrings (false);
        return lines;
    }

    juce::File folder = makeUniqueTempFolder ("quorvane-opener");
    juce::File script = folder.getChildFile ("xdg-open");
    ScopedEnvironment path { "PATH", (folder.getFullPathName() + ":/usr/bin:/bin").toRawUTF8() };
};

TEST (ExternalOpener, PassesOnlyWebAddressesAndAbsolutePaths)
{
    struct Case { const char* target; bool openable; };
    const Case cases[] = {
        { "https://rooms.example/cams/?room=a%20b&label=x", true }, { "HTTP://example.org/", true },
        { "/home/user/Music/Quorvane/take 1.flac", true }, { "/", true },
        { "", false }, { "-h", false }, { "--help", false }, { "https://", false }, { "ftp://example.org/", false },
        { "javascript:alert(1)", false }, { "file:///etc/passwd", false }, { "relative/file.wav", false },
        { "~/file.wav", false }, { "https://a.example/\nb", false }, { "/tmp/a\tb", false }, { "/tmp/\x7f", false },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.target).replace ("\n", "\\n").toStdString());
        EXPECT_EQ (ExternalOpener::isOpenableTarget (c.target), c.openable);
    }
}

TEST (ExternalOpener, HandsTheTargetToXdgOpenAsOneArgumentWithoutAShellAndReapsIt)
{
    FakeXdgOpen fake;
    auto& opener = *ExternalOpener::getInstance();
    ASSERT_FALSE (opener.openOverride);

    // Shell syntax in an address stays text: nothing runs it.
    const auto marker = fake.folder.getChildFile ("ran");
    const juce::String target ("https://rooms.example/cams/?room=a b;touch " + marker.getFullPathName()
                               + "&x=$(touch " + marker.getFullPathName() + ")'\"`id`");

    // The stand-in holds on until told: open() returns while the handler still runs.
    fake.folder.getChildFile ("hold").create();
    const auto started = juce::Time::getMillisecondCounterHiRes();
    ASSERT_TRUE (opener.open (target));
    EXPECT_LT (juce::Time::getMillisecondCounterHiRes() - started, 1000.0) << "open() must not wait";
    ASSERT_TRUE (pumpUntil ([&] { return fake.folder.getChildFile ("args.txt").existsAsFile(); }, 5000));
    const juce::StringArray oneArgument { "1", target };
    EXPECT_EQ (fake.recordedArguments(), oneArgument);
    EXPECT_FALSE (marker.exists());
    EXPECT_EQ (opener.getNumRunningChildren(), 1) << "still running";

    // Once it ends, the opener collects it.
    fake.folder.getChildFile ("hold").deleteFile();
    EXPECT_TRUE (pumpUntil ([&] { return opener.getNumRunningChildren() == 0; }, 5000));

    // A refused target starts nothing.
    fake.folder.getChildFile ("args.txt").deleteFile();
    EXPECT_FALSE (opener.open ("--help"));
    pumpMessages (200);
    EXPECT_FALSE (fake.folder.getChildFile ("args.txt").exists());
    EXPECT_EQ (opener.getNumRunningChildren(), 0);
}

TEST (ExternalOpener, OpensNothingWithoutXdgOpenAndHandsTargetsToItsOverride)
{
    auto& opener = *ExternalOpener::getInstance();
    {
        const auto empty = makeUniqueTempFolder ("quorvane-no-opener");
        const ScopedEnvironment path ("PATH", empty.getFullPathName().toRawUTF8());
        EXPECT_FALSE (opener.open ("https://example.org/"));
        EXPECT_EQ (opener.getNumRunningChildren(), 0);
        empty.deleteRecursively();
    }

    juce::StringArray seen;
    opener.openOverride = [&] (const juce::String& target) { seen.add (target); return true; };
    EXPECT_TRUE (opener.open ("https://example.org/a"));
    EXPECT_FALSE (opener.open ("-x")) << "the override sees only targets that pass";
    opener.openOverride = nullptr;
    EXPECT_EQ (seen, juce::StringArray ("https://example.org/a"));
    EXPECT_EQ (opener.getNumRunningChildren(), 0);
}

} // namespace
