// EffectsBaseView: the common base of the effect editors. An editor is two components: a header
// strip (HeaderComponent: power toggle, title, grip) that the effects panels put into their
// concertina panel as the panel's custom header, and the content (the editor itself) with the
// effect's controls. The base reports clicks on the header strip to its header listeners and
// gives every editor the same knob, label and level-slider styles.
//
// Threads: message thread only. Owner: the effects panel that shows the editor; the editor owns
// its header strip, also while a concertina panel shows it.
#pragma once

#include "TeskBigTextLookAndFeel.h"
#include "TeskDrawableButton.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <algorithm>

class EffectsBaseView : public juce::Component
{
public:
    /** Told of clicks on an editor's header strip; the effects panels decide what a click means. */
    class HeaderListener
    {
    public:
        virtual ~HeaderListener() = default;
        /** The header strip of this editor was clicked (pressed and released on the strip
            itself, its title or its grip, without moving). Message thread. */
        virtual void effectsHeaderClicked (EffectsBaseView* editor) = 0;
    };

    /** The header strip: painted in its on colour while the owner's power toggle is on, 1.3 times
        brighter while the pointer is over it; lays out headerBox, which each editor fills. */
    class HeaderComponent : public juce::Component
    {
    public:
        explicit HeaderComponent (EffectsBaseView& owner);
        ~HeaderComponent() override;

        void mouseEnter (const juce::MouseEvent&) override;
        void mouseExit (const juce::MouseEvent&) override;
        void paint (juce::Graphics&) override;
        void resized() override;

        juce::FlexBox headerBox;
        EffectsBaseView& owner;
        juce::Colour offColour { 0xff2a2a2a };
        juce::Colour onColour { 0x803380b2 };
        bool hovering = false;

    private:
        JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (HeaderComponent)
    };

    EffectsBaseView();
    ~EffectsBaseView() override;

    /** Receives the mouse events of the header strip and of everything in it: a release on the
        strip itself (its empty area, or the title or grip, which let the pointer through)
        without movement is a header click. */
    void mouseUp (const juce::MouseEvent&) override;
    void paint (juce::Graphics&) override;

    /** The header strip, for use as a concertina panel's custom header. */
    virtual juce::Component* getHeaderComponent();
    /** The minimum content and header sizes (only width and height count). */
    virtual juce::Rectangle<int> getMinimumContentBounds() const;
    virtual juce::Rectangle<int> getMinimumHeaderBounds() const;

    /** Adds a header listener unless it is already registered; removes one. */
    void addHeaderListener (HeaderListener* listener);
    void removeHeaderListener (HeaderListener* listener);

    /** The style of labels under knobs and of value texts: bright gives height 13 and 0xffeeeeee,
        otherwise height 12 and 0xc0eeeeee; centred, squeezed to half width before truncation. */
    void configLabel (juce::Label& label, bool bright);
    /** The rotary knob style: an editable 60 x 14 value box above the knob, drag sensitivity 128,
        no wheel, no jump to the clicked position, keyboard focus, knobLookAndFeel. The caller sets
        name, range, skew, suffix, double-click value and listener. */
    void configKnobSlider (juce::Slider& slider);
    /** A linear gain slider 0..1 (skew 0.5) shown as prefix + decibels ("+0.0 dB", "-6.0 dB",
        "-INF dB"); a double-click or Alt-click returns it to 1.0; typed decibels are read back. */
    void configLevelSlider (juce::Slider& slider, const juce::String& textPrefix);

    /** The level texts: prefix, then "-INF" at -100 dB or below, else a sign, one decimal and
        " dB". */
    static juce::String levelToText (float value, const juce::String& textPrefix);
    /** The decimal number at the start of the text (after the prefix, if the text starts with
        it) as decibels; 0 at -100 dB or below. */
    static float textToLevel (const juce::String& text, const juce::String& textPrefix);

protected:
    juce::Array<HeaderListener*> headerListeners;

public:
    // The parts the editors fill and the hosts place. Each editor sets minBounds and
    // minHeaderBounds; the power toggle, title and grip are children of headerComponent.
    juce::Rectangle<int> minHeaderBounds;
    juce::Rectangle<int> minBounds;
    TeskBigTextLookAndFeel knobLookAndFeel { 14.0f };
    TeskBigTextLookAndFeel smallLookAndFeel { 12.0f };
    juce::Colour bgColour { 0xff101010 };
    TeskDrawableButton enableButton { "enable", TeskDrawableButton::ImageFitted };
    HeaderComponent headerComponent { *this };
    juce::Label titleLabel;
    TeskDrawableButton dragButton { "drag", TeskDrawableButton::ImageFitted };

protected:
    /** A flex item with the given minimum size and no fixed size: grow 0, shrink 1, no margins. */
    static juce::FlexItem minItem (int minWidth, int minHeight);
    static juce::FlexItem minItem (juce::Component& component, int minWidth, int minHeight);
    static juce::FlexItem minItem (juce::FlexBox& box, int minWidth, int minHeight);

    /** One knob of an editor and its label: the component name, the translated label text as
        the knob's accessible title and the label's text (the label hidden from accessibility,
        dim), range, step, skew, suffix and double-click value (Alt-click too), the knob style,
        and the listener. Both are made visible children of the content. */
    void setupKnob (juce::Slider& knob, juce::Label& label, const juce::String& componentName,
                    const juce::String& translatedLabel, juce::Range<double> range, double step, double skew,
                    const juce::String& suffix, double doubleClickValue, juce::Slider::Listener* listener);

    /** A knob column: the label (54 x 18) over the knob (54 x knobHeight, grow 1). */
    static void buildKnobColumn (juce::FlexBox& column, juce::Label& label, juce::Slider& knob, int knobHeight = 62);

    /** The knob editors' header: titleBox is a row of the power toggle (44 x 32), a 2 x 5 gap, the
        title (100 x 32, grow 1, at most 120 wide), the grip (24 x 32) and a 2 x 5 gap (grow 0.1);
        the header strip's headerBox is a column holding titleBox (150 x 32, grow 1). */
    void buildKnobTitleBox (juce::FlexBox& titleBox);

    /** Calls every listener of the list, last registered first. The list is read again before
        each call: a listener removed by an earlier call (itself or another) is not called, none
        is called twice, and the calls stop if the owner is deleted by one of them. False when it was
        (the caller must then touch nothing of it). */
    template <typename ListenerType, typename Callback>
    static bool callListenersLastFirst (juce::Component& owner, juce::Array<ListenerType*>& listeners,
                                        Callback&& callback)
    {
        const juce::Component::SafePointer<juce::Component> alive (&owner);
        const auto registered = listeners;   // the order of this round
        for (int i = registered.size(); --i >= 0;)
        {
            auto* listener = registered.getUnchecked (i);
            if (! listeners.contains (listener))
                continue;
            callback (*listener);
            if (alive == nullptr)
                return false;
        }
        return true;
    }

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (EffectsBaseView)
};
