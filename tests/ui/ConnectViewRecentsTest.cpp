// The connect panel's recents list on a real engine's recent connections: rows and names in the
// engine's order, each row's information line, a row painted (and where its remove strip
// starts), a click left of the strip connects and one in it forgets the row, Return and Delete
// on the selected row, and the reload after the engine's list was cleared.
#include "ConnectView.h"

#include "DefaultConnectionTarget.h"
#include "EngineTestSupport.h"
#include "message_pump.h"
#include "synthetic_mouse.h"
#include "test_artefacts.h"

#include <gtest/gtest.h>

#include <vector>

namespace
{
using Model = ConnectView::RecentsListModel;

const juce::String host = DefaultConnectionTarget::defaultServerHost();
const juce::int64 dayMs = 24 * 3600 * 1000;
const juce::int64 baseTime = juce::Time (2026, 2, 14, 18, 5).toMilliseconds();   // 14 Mar 2026 6:05pm local

OvoServerConnectionInfo recent (const juce::String& group, juce::int64 timestamp, const juce::String& server = host)
{
    OvoServerConnectionInfo r;
    r.userName = "ann";
    r.groupName = group;
    r.groupPassword = "pw";
    r.serverHost = server;
    r.serverPort = 10999;
    r.timestamp = timestamp;
    return r;
}

/** The panel, with its connect requests recorded instead of carried out (they would start a
    connection to the default server). */
struct RecordingConnectView : ConnectView
{
    using ConnectView::ConnectView;

    struct Request { OvoServerConnectionInfo info; bool allowEmptyGroup; };
    std::vector<Request> requests;

    void connectWithInfo (const OvoServerConnectionInfo& info, bool allowEmptyGroup) override
    {
        requests.push_back ({ info, allowEmptyGroup });
    }
};

struct ConnectViewRecents : ::testing::Test
{
    TempHome home;
    std::unique_ptr<VelorinAudioProcessor> engine = makeEngine (Deliverable::application, home.supportDir());
    OvoServerConnectionInfo record;
    std::unique_ptr<RecordingConnectView> view;

    void SetUp() override
    {
        // Added oldest first; the engine keeps them newest first: "c", "b", "a".
        engine->addRecentServerConnectionInfo (recent ("a", baseTime));
        engine->addRecentServerConnectionInfo (recent ("b", baseTime + dayMs, "other.example.org"));
        engine->addRecentServerConnectionInfo (recent ("c", baseTime + 2 * dayMs));
        view = std::make_unique<RecordingConnectView> (*engine, record);
        view->setSize (400, 600);
        view->updateRecents();
    }

    Model& model() { return view->recentsModel; }
    juce::ListBox& list() { return *view->recentsListBox; }

    juce::StringArray engineGroups()
    {
        juce::Array<OvoServerConnectionInfo> infos;
        engine->getRecentServerConnectionInfos (infos);
        juce::StringArray names;
        for (const auto& i : infos)
            names.add (i.groupName);
        return names;
    }

    /** Paints the row as the list does, which also sets where the remove strip starts. */
    juce::Image paintRow (int row, int width, int height, bool selected)
    {
        juce::Image image (juce::Image::ARGB, width, height, true);
        juce::Graphics g (image);
        model().paintListBoxItem (row, g, width, height, selected);
        return image;
    }

    /** A click as the list passes it on: a press and release on the row's own component, at x
        of the row. */
    void clickRow (int row, int x)
    {
        const auto area = list().getRowPosition (row, true);
        auto* rowComponent = list().getComponentAt (area.getCentre());
        ASSERT_NE (rowComponent, nullptr);
        ASSERT_NE (rowComponent, &list()) << "row " << row << " not on screen";
        const juce::Point<int> at (x, 10);
        const auto e = synthetic_mouse::eventOn (*rowComponent, at, at);
        rowComponent->mouseDown (e);
        rowComponent->mouseUp (e);
    }

    /** Lays the list out on its own (the page's layout may leave it unsized here). */
    void sizeList()
    {
        if (list().getWidth() == 0)
            list().setBounds (0, 0, 400, 300);
        list().updateContent();
    }
};
} // namespace

TEST_F (ConnectViewRecents, RowsAndNamesFollowTheEnginesList)
{
    EXPECT_EQ (model().getNumRows(), 3);
    EXPECT_EQ (list().getModel(), &model());
    EXPECT_EQ (model().getNameForRow (0), "c");
    EXPECT_EQ (model().getNameForRow (1), "b");
    EXPECT_EQ (model().getNameForRow (2), "a");
    EXPECT_EQ (model().getNameForRow (3), "");
    EXPECT_EQ (model().getNameForRow (-1), "");

    // What "Clear All" does: the engine's list cleared, then the reload.
    list().selectRow (1);
    engine->clearRecentServerConnectionInfos();
    view->updateRecents();
    EXPECT_EQ (model().getNumRows(), 0);
    EXPECT_EQ (list().getNumSelectedRows(), 0);
}

// The information line: "PUBLIC" and "password protected," when they apply, always "on" and
// the local date and time, "to" and the host only for a server other than the default one
// (its name compared ignoring case).
TEST_F (ConnectViewRecents, InformationLineNamesWhatAppliesAndOnlyAnotherServer)
{
    const auto on = "on " + juce::Time (baseTime).toString (true, true, false, false) + " ";
    EXPECT_EQ (on, "on 14 Mar 2026 6:05pm ");

    auto info = recent ("g", baseTime);
    const struct { bool isPublic; const char* password; juce::String server; juce::String text; } cases[] = {
        { true, "pw", host, "PUBLIC password protected, " + on },
        { false, "pw", host, "password protected, " + on },
        { false, "", host.toUpperCase(), on },
        { true, "", "other.example.org", "PUBLIC " + on + "to other.example.org" },
        { false, "", "", on + "to " },
    };
    for (const auto& c : cases)
    {
        info.groupIsPublic = c.isPublic;
        info.groupPassword = c.password;
        info.serverHost = c.server;
        EXPECT_EQ (Model::recentInfoText (info), c.text) << c.text;
    }
}

// A painted row: the remove strip is min(H, 42) - 6 wide at the right end; a selected row is
// filled; a row past the end paints nothing and leaves the strip as it was.
TEST_F (ConnectViewRecents, PaintingARowPlacesTheRemoveStrip)
{
    const struct { int width, height, edge; } sizes[] = { { 300, 50, 264 }, { 300, 30, 276 }, { 120, 80, 84 }, { 8, 4, 10 } };
    for (const auto& s : sizes)
    {
        paintRow (0, s.width, s.height, false);
        EXPECT_EQ (model().removeEdge, s.edge) << s.width << "x" << s.height;
        EXPECT_EQ (model().lastRowWidth, s.width);
    }

    // A corner of the remove strip away from the icon: filled only when the row is selected.
    const auto selected = paintRow (0, 300, 50, true);
    const auto plain = paintRow (1, 300, 50, false);
    EXPECT_GT (selected.getPixelAt (298, 2).getAlpha(), 0);
    EXPECT_EQ (plain.getPixelAt (298, 2).getAlpha(), 0);

    const auto nothing = paintRow (3, 200, 40, true);
    EXPECT_EQ (model().removeEdge, 264);
    EXPECT_EQ (model().lastRowWidth, 300);
    for (int x = 0; x < 200; x += 7)
        for (int y = 0; y < 40; y += 3)
            ASSERT_EQ (nothing.getPixelAt (x, y).getAlpha(), 0) << x << "," << y;
}

// A click at or left of the strip's edge connects with the row's record (an empty group not
// allowed) and leaves the list; one right of it forgets the row in the engine, and the list,
// reloaded, has no selection.
TEST_F (ConnectViewRecents, AClickLeftOfTheStripConnectsAndInItRemoves)
{
    // Shown on the screen, its rows painted by the list itself.
    view->addToDesktop (0);
    view->setVisible (true);
    sizeList();
    ASSERT_TRUE (pumpUntil ([this] { return model().lastRowWidth > 0; }, 3000)) << "no row painted";
    pumpMessages (300);
    test_artefacts::screenshot (*view, "ConnectViewRecents-rows");
    const int width = list().getVisibleRowWidth();
    paintRow (0, width, list().getRowHeight(), false);
    const int edge = model().removeEdge;
    ASSERT_EQ (edge, width - 36);

    clickRow (1, edge);
    ASSERT_EQ (view->requests.size(), 1u);
    EXPECT_EQ (view->requests[0].info.groupName, "b");
    EXPECT_EQ (view->requests[0].info.serverHost, "other.example.org");
    EXPECT_EQ (view->requests[0].info.groupPassword, "pw");
    EXPECT_FALSE (view->requests[0].allowEmptyGroup);
    EXPECT_EQ (engineGroups(), juce::StringArray ({ "c", "b", "a" }));

    clickRow (1, edge + 1);
    EXPECT_EQ (view->requests.size(), 1u) << "a click in the strip connected";
    EXPECT_EQ (engineGroups(), juce::StringArray ({ "c", "a" }));
    EXPECT_EQ (model().getNumRows(), 2);
    EXPECT_EQ (model().getNameForRow (1), "a");
    EXPECT_EQ (list().getNumSelectedRows(), 0);
}

// Return on the selected row connects with it; Delete forgets it; key presses for rows past the
// end do nothing.
TEST_F (ConnectViewRecents, ReturnConnectsAndDeleteRemovesTheSelectedRow)
{
    sizeList();
    list().selectRow (2);
    ASSERT_TRUE (list().keyPressed (juce::KeyPress (juce::KeyPress::returnKey)));
    ASSERT_EQ (view->requests.size(), 1u);
    EXPECT_EQ (view->requests[0].info.groupName, "a");
    EXPECT_FALSE (view->requests[0].allowEmptyGroup);

    list().selectRow (0);
    ASSERT_TRUE (list().keyPressed (juce::KeyPress (juce::KeyPress::deleteKey)));
    EXPECT_EQ (engineGroups(), juce::StringArray ({ "b", "a" }));
    EXPECT_EQ (model().getNumRows(), 2);
    EXPECT_EQ (list().getNumSelectedRows(), 0);

    model().returnKeyPressed (5);
    model().deleteKeyPressed (5);
    model().deleteKeyPressed (-1);
    EXPECT_EQ (view->requests.size(), 1u);
    EXPECT_EQ (engineGroups(), juce::StringArray ({ "b", "a" }));
}
