// ChannelGroupReverbEffectsView: see the header.
#include "ChannelGroupReverbEffectsView.h"

// The reverb view must be in the concertina before updateLayout(), which sizes a panel only when
// it finds this view at index 0. Both false flags leave ownership with the reverbView member.
ChannelGroupReverbEffectsView::ChannelGroupReverbEffectsView (VelorinAudioProcessor& engine) : processor (engine)
{
    concertina = std::make_unique<juce::ConcertinaPanel>();
    reverbView = std::make_unique<ReverbView> (processor, true);
    reverbView->addListener (this);
    reverbView->addHeaderListener (this);

    concertina->addPanel (-1, reverbView.get(), false);
    concertina->setCustomPanelHeader (reverbView.get(), reverbView->getHeaderComponent(), false);
    addAndMakeVisible (*concertina);
    setFocusContainerType (FocusContainerType::focusContainer);
    updateLayout();
}

// The concertina points at the reverb view, so it goes first, after the box that refers to it has
// been emptied.
ChannelGroupReverbEffectsView::~ChannelGroupReverbEffectsView()
{
    reverbView->removeListener (this);
    reverbView->removeHeaderListener (this);
    mainBox.items.clear();
    concertina.reset();
    reverbView.reset();
}

void ChannelGroupReverbEffectsView::updateLayout()
{
    const auto content = reverbView->getMinimumContentBounds();
    const auto header = reverbView->getMinimumHeaderBounds();

    mainBox.items.clear();
    mainBox.flexDirection = juce::FlexBox::Direction::column;
    mainBox.items.add (juce::FlexItem().withMinWidth (4.0f).withMinHeight (2.0f));
    // The minimum height is the content plus 32, so content of 100 asks for 132; a negative
    // content height counts as 0.
    mainBox.items.add (juce::FlexItem (*concertina)
                           .withMinWidth ((float) content.getWidth())
                           .withMinHeight ((float) (juce::jmax (0, content.getHeight()) + 32))
                           .withFlex (1.0f)
                           .withMargin (1.0f));

    if (concertina->getNumPanels() > 0 && concertina->getPanel (0) == reverbView.get())
    {
        concertina->setPanelHeaderSize (reverbView.get(), header.getHeight());
        concertina->setMaximumPanelSize (reverbView.get(), content.getHeight());
    }
    // Lays out at once, because new box items alone trigger no resize callback.
    resized();
}

void ChannelGroupReverbEffectsView::resized()
{
    mainBox.performLayout (getLocalBounds().reduced (2));
}
