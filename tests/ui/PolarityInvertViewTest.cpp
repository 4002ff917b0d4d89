// The polarity-invert editor: a header strip only, whose power toggle reports the new flag
// once and recolours the strip; updateState sets it silently.
#include "EngineTestSupport.h"
#include "PolarityInvertView.h"
#include "image_checks.h"
#include "message_pump.h"

#include <gtest/gtest.h>

namespace
{
// Each report adds one entry to both vectors, so the same index in each describes one call and the
// size is the number of reports.
struct InvertLog : public PolarityInvertView::Listener
{
    void polarityInvertChanged (PolarityInvertView* editor, bool invert) override
    {
        editors.push_back (editor);
        flags.push_back (invert);
    }
    std::vector<PolarityInvertView*> editors;
    std::vector<bool> flags;
};

// The header is given a size first, as the pixel read lies at (290, 20), 10 from the right edge
// and at mid height. It must stay inside the 300 by 40 snapshot.
juce::Colour headerColour (PolarityInvertView& editor)
{
    auto& header = *editor.getHeaderComponent();
    header.setSize (300, 40);
    return image_checks::snapshot (header).getPixelAt (290, 20);
}
} // namespace

TEST (PolarityInvertView, ToggleReportsOnceAndUpdateStateIsSilent)
{
    TempHome home;
    auto engine = makeEngine (Deliverable::plugin);
    PolarityInvertView editor (*engine);
    InvertLog panel;
    editor.addListener (&panel);
    // Adding the same listener twice must not double its reports: a single click is expected to
    // leave one flag below, not two.
    editor.addListener (&panel);

    EXPECT_TRUE (editor.enableButton.isVisible());
    EXPECT_FALSE (editor.dragButton.isVisible());
    EXPECT_EQ (editor.titleLabel.getText(), "Polarity Invert");
    EXPECT_EQ (editor.getMinimumContentBounds().getWidth(), 120);
    EXPECT_EQ (editor.getMinimumContentBounds().getHeight(), 0);
    EXPECT_EQ (editor.getMinimumHeaderBounds().getWidth(), 120);
    EXPECT_EQ (editor.getMinimumHeaderBounds().getHeight(), 40);
    EXPECT_TRUE (image_checks::near (headerColour (editor), juce::Colour (0xff2a2a2a)));

    // triggerClick posts the click to the message loop, so nothing has changed when it returns and
    // the test has to pump.
    editor.enableButton.triggerClick();
    ASSERT_TRUE (pumpUntil ([&] { return ! panel.flags.empty(); }, 3000));
    // Pumps on after the first report, so that a second one arriving late would still be caught by
    // the comparison with a single flag.
    pumpMessages (50);
    EXPECT_EQ (panel.flags, std::vector<bool> { true });
    EXPECT_EQ (panel.editors.front(), &editor);
    EXPECT_TRUE (editor.getInvert());
    EXPECT_TRUE (image_checks::near (headerColour (editor), juce::Colour (0x803380b2)));

    editor.updateState (false);
    EXPECT_FALSE (editor.enableButton.getToggleState());
    EXPECT_TRUE (image_checks::near (headerColour (editor), juce::Colour (0xff2a2a2a)));
    editor.updateState (true);
    EXPECT_TRUE (editor.enableButton.getToggleState());
    // The one entry is the click's. Both updateState calls changed the toggle, to false and back
    // to true, without adding another.
    EXPECT_EQ (panel.flags.size(), 1u) << "updateState reports nothing";
}
