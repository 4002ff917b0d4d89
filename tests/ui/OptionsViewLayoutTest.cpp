// The options panel's layout on a real engine of each deliverable: the page heights and the
// preferred height, the pages as wide as the tab component less the scroll bar, the overlay
// labels on their sliders at every size, no sideways scrolling at the narrowest panel, and
// both pages on screen under Xvfb (screenshots kept for a person to look at).
#include "OptionsView.h"

#include "EngineTestSupport.h"
#include "message_pump.h"
#include "test_artefacts.h"
#include "x11_input.h"

#include <gtest/gtest.h>

namespace
{
struct OptionsLayoutFixture : ::testing::Test
{
    void TearDown() override
    {
        view.reset();
        pumpMessages (20);
    }

    OptionsView& make (Deliverable deliverable)
    {
        view.reset();
        engine = makeEngine (deliverable, home.supportDir());
        view = std::make_unique<OptionsView> (*engine, nullptr);
        return *view;
    }

    TempHome home;
    std::unique_ptr<VelorinAudioProcessor> engine;
    std::unique_ptr<OptionsView> view;
};

using OptionsLayout = OptionsLayoutFixture;

struct DeliverableCase
{
    const char* what;
    Deliverable deliverable;
};
const DeliverableCase bothDeliverables[] = { { "application", Deliverable::application }, { "plug-in", Deliverable::plugin } };

TEST_F (OptionsLayout, PageHeightsAndPreferredHeightPerDeliverable)
{
    struct Case { Deliverable deliverable; int options, recording, preferred; };
    for (const auto& c : { Case { Deliverable::application, 585, 400, 621 }, Case { Deliverable::plugin, 591, 400, 627 } })
    {
        SCOPED_TRACE (c.options);
        auto& v = make (c.deliverable);
        EXPECT_EQ (v.optionsPageHeight, c.options);
        EXPECT_EQ (v.recordingPageHeight, c.recording);
        EXPECT_EQ (v.getPreferredHeight(), c.preferred);

        // The boxes are refilled, not added to: a second run gives the same heights.
        v.updateLayout();
        EXPECT_EQ (v.optionsPageHeight, c.options);
        EXPECT_EQ (v.getPreferredHeight(), c.preferred);

        // At the preferred size the pages are laid out at their heights, as wide as the tab
        // component less 10, and every control of the page lies inside it.
        v.setSize (348, c.preferred + 4);
        ASSERT_NE (v.tabs, nullptr);
        EXPECT_EQ (v.tabs->getBounds(), juce::Rectangle<int> (2, 2, 344, c.preferred));
        EXPECT_EQ (v.optionsPage.getBounds(), juce::Rectangle<int> (0, 0, 334, c.options));
        EXPECT_EQ (v.recordingPage.getBounds(), juce::Rectangle<int> (0, 0, 334, c.recording));
        for (auto* page : { &v.optionsPage, &v.recordingPage })
            for (auto* child : page->getChildren())
                if (child->isVisible())
                    EXPECT_TRUE (page->getLocalBounds().contains (child->getBounds())) << child->getName() << " " << child->getBounds().toString();
    }
}

TEST_F (OptionsLayout, RowsPerDeliverable)
{
    auto& app = make (Deliverable::application);
    app.setSize (348, 629);
    EXPECT_FALSE (app.overrideSampleRateButton.getBounds().isEmpty());
    EXPECT_LT (app.overrideSampleRateButton.getY(), app.disableShortcutsButton.getY());

    auto& plugin = make (Deliverable::plugin);
    plugin.setSize (348, 635);
    // The defaults buttons share the last row, the reset one at the right.
    EXPECT_GT (plugin.savePluginDefaultButton.getY(), plugin.dynamicResamplingButton.getY());
    EXPECT_EQ (plugin.savePluginDefaultButton.getY(), plugin.resetPluginDefaultButton.getY());
    EXPECT_LT (plugin.savePluginDefaultButton.getRight(), plugin.resetPluginDefaultButton.getX());
}

TEST_F (OptionsLayout, OverlayLabelsFollowTheirSliders)
{
    for (const auto& d : bothDeliverables)
    {
        SCOPED_TRACE (d.what);
        auto& v = make (d.deliverable);
        for (const int width : { 348, 318, 520, 348 })
        {
            SCOPED_TRACE (width);
            v.setSize (width, 500);
            struct Overlay { juce::Label& label; juce::Slider& slider; bool upper; };
            for (const auto& o : { Overlay { v.bufferTimeLabel, v.bufferTimeSlider, false },
                                   Overlay { v.dropThreshLabel, v.dropThreshSlider, false },
                                   Overlay { v.defaultLevelLabel, v.defaultLevelSlider, true } })
            {
                const auto s = o.slider.getBounds();
                ASSERT_GT (s.getWidth(), 0);
                EXPECT_EQ (o.label.getParentComponent(), o.slider.getParentComponent());
                const int h = o.upper ? s.getHeight() - (s.getHeight() * 4) / 10 : s.getHeight();
                EXPECT_EQ (o.label.getBounds(), juce::Rectangle<int> (s.getX(), s.getY(), s.getWidth() * 3 / 4, h))
                    << o.label.getText();
            }
        }
    }
}

TEST_F (OptionsLayout, LabelsAlignedTowardsTheirControls)
{
    auto& v = make (Deliverable::application);
    for (auto* label : { &v.aboutLabel, &v.languageLabel, &v.sendQualityLabel, &v.recLocationLabel, &v.recFormatLabel })
        EXPECT_EQ (label->getJustificationType(), juce::Justification::centredRight) << label->getText();
    for (auto* label : { &v.recFilesLabel, &v.bufferTimeLabel, &v.dropThreshLabel, &v.defaultLevelLabel })
        EXPECT_EQ (label->getJustificationType(), juce::Justification::centredLeft) << label->getText();
}

TEST_F (OptionsLayout, NarrowPanelScrollsDownButNeverSideways)
{
    for (const auto& d : bothDeliverables)
    {
        SCOPED_TRACE (d.what);
        auto& v = make (d.deliverable);
        struct Page { juce::Viewport& viewport; juce::Component& page; };
        for (const int height : { 300, 700 })
        {
            SCOPED_TRACE (height);
            v.setSize (318, height);
            for (const auto& p : { Page { v.optionsViewport, v.optionsPage }, Page { v.recordingViewport, v.recordingPage } })
            {
                ASSERT_EQ (p.viewport.getViewedComponent(), &p.page);
                EXPECT_EQ (p.page.getWidth(), v.tabs->getWidth() - 10);
                const bool taller = p.page.getHeight() > p.viewport.getHeight();
                EXPECT_EQ (taller, height == 300) << "300 px is shorter than either page, 700 taller";
                EXPECT_EQ (p.viewport.canScrollVertically(), taller);
                EXPECT_FALSE (p.viewport.canScrollHorizontally());
                EXPECT_FALSE (p.viewport.getHorizontalScrollBar().isVisible());
                EXPECT_GE (p.viewport.getViewWidth(), p.page.getWidth());
            }
        }
    }
}

/** A dark backdrop like the call-out's, holding the panel as the main window's wrapper does. */
struct Backdrop : juce::Component
{
    void paint (juce::Graphics& g) override { g.fillAll (juce::Colour (0xff222222)); }
};

TEST_F (OptionsLayout, BothPagesOnScreen)
{
    auto& v = make (Deliverable::application);
    engine->setDefaultRecordingDirectory (juce::URL (home.dir.getChildFile ("Music/Quorvane")));
    engine->setDefaultRecordingOptions (1);
    Backdrop backdrop;
    backdrop.setSize (356, v.getPreferredHeight() + 16);
    backdrop.addAndMakeVisible (v);
    v.setBounds (4, 4, 348, v.getPreferredHeight() + 8);
    v.updateState (false);
    ASSERT_TRUE (x11_input::showAndFocus (backdrop));

    const int optionsTab = v.tabs->getNumTabs() - 2, recordingTab = v.tabs->getNumTabs() - 1;
    v.tabs->setCurrentTabIndex (optionsTab);
    pumpMessages (150);
    EXPECT_TRUE (v.dropThreshLabel.isShowing());
    EXPECT_FALSE (v.optionsViewport.canScrollVertically());
    test_artefacts::screenshot (backdrop, "options-view-options");

    v.tabs->setCurrentTabIndex (recordingTab);
    ASSERT_TRUE (pumpUntil ([&] { return v.recOthersButton.isShowing(); }, 3000));
    pumpMessages (150);
    test_artefacts::screenshot (backdrop, "options-view-recording");

    // A real click on "Each Connected User" adds it to the stored set.
    ASSERT_TRUE (x11_input::click (v.recOthersButton, { 12, v.recOthersButton.getHeight() / 2 }));
    EXPECT_TRUE (pumpUntil ([&] { return engine->getDefaultRecordingOptions() == 9; }, 3000));
    backdrop.removeChildComponent (&v);
}
}
