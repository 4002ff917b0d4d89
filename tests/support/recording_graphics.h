#pragma once
// A graphics context for tests that draws into an image, as a component's paint does on
// screen, and records what it was asked to fill: with which colour or gradient, where, and how
// many glyphs of text. Checks can then read both the calls and the pixels of one paint.

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>
#include <optional>
#include <vector>

class RecordingGraphics : public juce::LowLevelGraphicsContext
{
public:
    /** One fill: its area in the coordinates of the Graphics that painted (the origin and
        transforms in force applied), and the colour or gradient it was filled with. */
    struct Fill
    {
        enum class Kind { rect, rectList, path };

        Kind kind;
        juce::Rectangle<float> area;                  ///< the bounding box for lists and paths
        juce::Colour colour;                          ///< for a colour fill
        std::optional<juce::ColourGradient> gradient; ///< for a gradient fill, its points transformed alike
    };

    explicit RecordingGraphics (const juce::Image& target) : renderer (target) {}

    std::vector<Fill> fills;
    int glyphs = 0;                      ///< glyphs drawn (text without its spaces)

    /** One glyph drawn: where its baseline starts (transforms in force applied), the typeface
        and height of the font it was drawn with. */
    struct Glyph
    {
        juce::Point<float> origin;
        juce::String typefaceName;
        float fontHeight = 0.0f;
        juce::Colour colour;   ///< the fill it was drawn with (transparent: drawn invisibly)
        int glyphNumber = 0;   ///< the framework's FreeType faces number a glyph by its character
        float opacity = 1.0f;  ///< the opacity set on the graphics since that fill
    };
    std::vector<Glyph> drawnGlyphs;
    std::vector<float> fontHeights;      ///< every font set, in order

    /** The rectangles filled (whole rectangles, not outlines) with this colour. */
    std::vector<juce::Rectangle<float>> rectsFilledWith (juce::Colour c) const
    {
        std::vector<juce::Rectangle<float>> out;
        for (const auto& f : fills)
            if (f.kind == Fill::Kind::rect && ! f.gradient && f.colour == c)
                out.push_back (f.area);
        return out;
    }

    /** The fills made with a gradient. */
    std::vector<Fill> gradientFills() const
    {
        std::vector<Fill> out;
        for (const auto& f : fills)
            if (f.gradient)
                out.push_back (f);
        return out;
    }

    //==============================================================================
    bool isVectorDevice() const override { return renderer.isVectorDevice(); }
    void setOrigin (juce::Point<int> o) override
    {
        state.transform = juce::AffineTransform::translation (o).followedBy (state.transform);
        renderer.setOrigin (o);
    }
    void addTransform (const juce::AffineTransform& t) override
    {
        state.transform = t.followedBy (state.transform);
        renderer.addTransform (t);
    }
    float getPhysicalPixelScaleFactor() override { return renderer.getPhysicalPixelScaleFactor(); }

    bool clipToRectangle (const juce::Rectangle<int>& r) override { return renderer.clipToRectangle (r); }
    bool clipToRectangleList (const juce::RectangleList<int>& r) override { return renderer.clipToRectangleList (r); }
    void excludeClipRectangle (const juce::Rectangle<int>& r) override { renderer.excludeClipRectangle (r); }
    void clipToPath (const juce::Path& p, const juce::AffineTransform& t) override { renderer.clipToPath (p, t); }
    void clipToImageAlpha (const juce::Image& i, const juce::AffineTransform& t) override { renderer.clipToImageAlpha (i, t); }
    bool clipRegionIntersects (const juce::Rectangle<int>& r) override { return renderer.clipRegionIntersects (r); }
    juce::Rectangle<int> getClipBounds() const override { return renderer.getClipBounds(); }
    bool isClipEmpty() const override { return renderer.isClipEmpty(); }

    void saveState() override
    {
        saved.push_back (state);
        renderer.saveState();
    }
    void restoreState() override
    {
        if (! saved.empty())
        {
            state = saved.back();
            saved.pop_back();
        }
        renderer.restoreState();
    }
    void beginTransparencyLayer (float opacity) override
    {
        saved.push_back (state);
        renderer.beginTransparencyLayer (opacity);
    }
    void endTransparencyLayer() override
    {
        if (! saved.empty())
        {
            state = saved.back();
            saved.pop_back();
        }
        renderer.endTransparencyLayer();
    }

    void setFill (const juce::FillType& f) override
    {
        state.colour = f.colour;
        state.opacity = 1.0f;
        state.gradient.reset();
        if (f.isGradient())
        {
            auto g = *f.gradient;
            const auto t = f.transform.followedBy (state.transform);
            g.point1 = g.point1.transformedBy (t);
            g.point2 = g.point2.transformedBy (t);
            state.gradient = g;
        }
        renderer.setFill (f);
    }
    void setOpacity (float o) override
    {
        state.opacity = o;
        renderer.setOpacity (o);
    }
    void setInterpolationQuality (juce::Graphics::ResamplingQuality q) override { renderer.setInterpolationQuality (q); }

    void fillRect (const juce::Rectangle<int>& r, bool replace) override
    {
        record (Fill::Kind::rect, r.toFloat());
        renderer.fillRect (r, replace);
    }
    void fillRect (const juce::Rectangle<float>& r) override
    {
        record (Fill::Kind::rect, r);
        renderer.fillRect (r);
    }
    void fillRectList (const juce::RectangleList<float>& list) override
    {
        record (Fill::Kind::rectList, list.getBounds());
        renderer.fillRectList (list);
    }
    void fillPath (const juce::Path& p, const juce::AffineTransform& t) override
    {
        record (Fill::Kind::path, p.getBoundsTransformed (t));
        renderer.fillPath (p, t);
    }
    void drawImage (const juce::Image& i, const juce::AffineTransform& t) override { renderer.drawImage (i, t); }
    void drawLine (const juce::Line<float>& l) override { renderer.drawLine (l); }

    void setFont (const juce::Font& f) override
    {
        fontHeights.push_back (f.getHeight());
        renderer.setFont (f);
    }
    const juce::Font& getFont() override { return renderer.getFont(); }
    void drawGlyph (int glyphNumber, const juce::AffineTransform& t) override
    {
        ++glyphs;
        const auto& font = renderer.getFont();
        auto face = font.getTypefacePtr();
        drawnGlyphs.push_back ({ juce::Point<float>().transformedBy (t.followedBy (state.transform)),
                                 face != nullptr ? face->getName() : juce::String(), font.getHeight(), state.colour, glyphNumber,
                                 state.opacity });
        renderer.drawGlyph (glyphNumber, t);
    }

private:
    struct State
    {
        juce::AffineTransform transform;
        juce::Colour colour;
        std::optional<juce::ColourGradient> gradient;
        float opacity = 1.0f;
    };

    void record (Fill::Kind kind, juce::Rectangle<float> area)
    {
        fills.push_back ({ kind, area.transformedBy (state.transform), state.colour, state.gradient });
    }

    juce::LowLevelGraphicsSoftwareRenderer renderer;
    State state;
    std::vector<State> saved;
};

/** What one paint drew: the calls and the pixels. */
struct Painting
{
    juce::Image image;
    std::unique_ptr<RecordingGraphics> calls;
};

/** Runs the drawing function on a Graphics over a transparent ARGB image of this size (at
    least 1 x 1: the framework makes no empty image). */
template <typename Draw>
Painting drawInto (int width, int height, Draw&& draw)
{
    Painting p { juce::Image (juce::Image::ARGB, juce::jmax (1, width), juce::jmax (1, height), true), nullptr };
    p.calls = std::make_unique<RecordingGraphics> (p.image);
    juce::Graphics g (*p.calls);
    draw (g);
    return p;
}

/** The component and its children painted as they paint on screen. */
inline Painting paintOf (juce::Component& c)
{
    return drawInto (c.getWidth(), c.getHeight(), [&] (juce::Graphics& g) { c.paintEntireComponent (g, true); });
}
