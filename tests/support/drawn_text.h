// The text a component draws, as it draws it: its own paint (not its children's) run into a
// graphics context that records every glyph's ink (the glyph's outline where the font, its
// squeeze and the transforms in force put it) beside the clip the screen gives the component,
// so that a check can tell text that fits, text the framework elided and text cut mid-glyph by
// the edge of the component, of a parent or of the window.
#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <vector>

namespace drawn_text
{
/** One glyph drawn: its ink and the clip it was drawn into, both in the window's coordinates. */
struct Glyph
{
    juce::Rectangle<float> ink;
    juce::Rectangle<float> clip;
    float fontHeight = 0.0f;
};

/** Draws into a scratch image and keeps the glyphs. */
class GlyphRecorder : public juce::LowLevelGraphicsSoftwareRenderer
{
public:
    explicit GlyphRecorder (const juce::Image& scratch) : juce::LowLevelGraphicsSoftwareRenderer (scratch) {}

    std::vector<Glyph> glyphs;

    void setOrigin (juce::Point<int> o) override
    {
        transform = juce::AffineTransform::translation (o).followedBy (transform);
        LowLevelGraphicsSoftwareRenderer::setOrigin (o);
    }
    void addTransform (const juce::AffineTransform& t) override
    {
        transform = t.followedBy (transform);
        LowLevelGraphicsSoftwareRenderer::addTransform (t);
    }
    void saveState() override
    {
        saved.push_back (transform);
        LowLevelGraphicsSoftwareRenderer::saveState();
    }
    void restoreState() override
    {
        if (! saved.empty())
        {
            transform = saved.back();
            saved.pop_back();
        }
        LowLevelGraphicsSoftwareRenderer::restoreState();
    }
    void beginTransparencyLayer (float opacity) override
    {
        saved.push_back (transform);
        LowLevelGraphicsSoftwareRenderer::beginTransparencyLayer (opacity);
    }
    void endTransparencyLayer() override
    {
        if (! saved.empty())
        {
            transform = saved.back();
            saved.pop_back();
        }
        LowLevelGraphicsSoftwareRenderer::endTransparencyLayer();
    }

    void drawGlyph (int glyphNumber, const juce::AffineTransform& t) override
    {
        const auto& font = getFont();
        if (auto face = font.getTypefacePtr())
        {
            juce::Path outline;
            face->getOutlineForGlyph (glyphNumber, outline);
            if (! outline.isEmpty())
            {
                const auto scale = juce::AffineTransform::scale (font.getHeight() * font.getHorizontalScale(), font.getHeight());
                glyphs.push_back ({ outline.getBoundsTransformed (scale.followedBy (t).followedBy (transform)),
                                    getClipBounds().toFloat().transformedBy (transform), font.getHeight() });
            }
        }
        LowLevelGraphicsSoftwareRenderer::drawGlyph (glyphNumber, t);
    }

private:
    juce::AffineTransform transform;
    std::vector<juce::AffineTransform> saved;
};

/** The part of a component that the window shows: its bounds cut by every parent's, in the
    window's coordinates. */
inline juce::Rectangle<int> shownArea (juce::Component& window, juce::Component& c)
{
    auto area = window.getLocalArea (&c, c.getLocalBounds());
    for (auto* p = c.getParentComponent(); p != nullptr && p != &window; p = p->getParentComponent())
        area = area.getIntersection (window.getLocalArea (p, p->getLocalBounds()));
    return area.getIntersection (window.getLocalBounds());
}

/** The glyphs the component's own paint draws (its children left out), each with its ink and
    the clip of the part of the component that the window shows. */
inline std::vector<Glyph> glyphsOf (juce::Component& window, juce::Component& c)
{
    juce::Image scratch (juce::Image::ARGB, juce::jmax (1, window.getWidth()), juce::jmax (1, window.getHeight()), true);
    GlyphRecorder recorder (scratch);
    {
        juce::Graphics g (recorder);
        g.reduceClipRegion (shownArea (window, c));
        g.setOrigin (window.getLocalPoint (&c, juce::Point<int>()));
        // Through the base class, where paint is public (buttons keep theirs protected).
        auto& component = static_cast<juce::Component&> (c);
        component.paint (g);
        component.paintOverChildren (g);
    }
    return std::move (recorder.glyphs);
}

/** The union of the glyphs' inks. */
inline juce::Rectangle<float> inkOf (const std::vector<Glyph>& glyphs)
{
    juce::Rectangle<float> ink;
    for (const auto& g : glyphs)
        ink = ink.isEmpty() ? g.ink : ink.getUnion (g.ink);
    return ink;
}

/** A text the window shows: the component that draws it, what it says, its glyphs and their
    inks' union. */
struct ShownText
{
    juce::Component* component;
    juce::String what;
    std::vector<Glyph> glyphs;
    juce::Rectangle<float> ink;
};

/** Every text drawn by a showing component under `c` (itself included unless it is the window),
    passing over the components that `skip` names and all under them. */
template <typename Skip>
void collectTexts (juce::Component& window, juce::Component& c, Skip&& skip, std::vector<ShownText>& out)
{
    if (! c.isShowing() || skip (c))
        return;
    if (&c != &window)
        if (auto glyphs = glyphsOf (window, c); ! glyphs.empty())
        {
            juce::String text;
            if (auto* label = dynamic_cast<juce::Label*> (&c))
                text = label->getText();
            else if (auto* button = dynamic_cast<juce::Button*> (&c))
                text = button->getButtonText();
            const auto ink = inkOf (glyphs);
            out.push_back ({ &c, c.getName() + " \"" + text + "\"", std::move (glyphs), ink });
        }
    for (auto* child : c.getChildren())
        collectTexts (window, *child, skip, out);
}

/** Whether a glyph's ink passes its clip (by more than the half pixel that smoothing takes). */
inline bool cut (const Glyph& g)
{
    return ! g.clip.expanded (0.5f).contains (g.ink);
}
} // namespace drawn_text
