// ConnectView: the recents page's list model.
//
// A row shows the group (with "[P] " for a public one) and the user name on its first line and
// a faint information line below; the right end of the row is the remove strip. The model works
// on its own copy of the engine's list, reloaded after every change.
#include "ConnectView.h"

#include "DefaultConnectionTarget.h"

ConnectView::RecentsListModel::RecentsListModel (ConnectView* p) : parent (p) {}

int ConnectView::RecentsListModel::getNumRows()
{
    return recents.size();
}

juce::String ConnectView::RecentsListModel::recentInfoText (const OvoServerConnectionInfo& info)
{
    juce::String text;
    if (info.groupIsPublic)
        text << TRANS ("PUBLIC") << " ";
    if (info.groupPassword.isNotEmpty())
        text << TRANS ("password protected,") << " ";
    text << TRANS ("on") << " " << juce::Time (info.timestamp).toString (true, true, false, false) << " ";
    if (! info.serverHost.equalsIgnoreCase (DefaultConnectionTarget::defaultServerHost()))
        text << TRANS ("to") << " " << info.serverHost;
    return text;
}

void ConnectView::RecentsListModel::paintListBoxItem (int rowNumber, juce::Graphics& g, int width, int height, bool rowIsSelected)
{
    if (! juce::isPositiveAndBelow (rowNumber, recents.size()))
        return;

    const auto& info = recents.getReference (rowNumber);
    const auto textColour = parent->findColour (GenericItemChooser::textColourId);

    if (rowIsSelected)
    {
        g.setColour (parent->findColour (GenericItemChooser::selectedRowColourId));
        g.fillRect (0, 0, width, height);
    }

    g.setColour (parent->findColour (GenericItemChooser::currentItemTextColourId));
    g.drawLine (0.0f, (float) (height - 1), (float) width, (float) height);

    const float iconSize = 0.6f * (float) height;
    const int icon = (int) iconSize;
    const int removeStrip = juce::jmin (height, 42) - 6;
    const int textWidth = width - removeStrip;
    const float half = 0.5f * (float) textWidth;
    const auto fill = juce::RectanglePlacement (juce::RectanglePlacement::centred | juce::RectanglePlacement::fillDestination);

    // Group line.
    g.setFont (parent->recentsGroupFont);
    g.setColour (textColour);
    g.drawImageWithin (groupImage, 0, 0, icon, icon, fill);
    const auto groupText = (info.groupIsPublic ? TRANS ("[P] ") : juce::String()) + info.groupName;
    g.drawFittedText (groupText, (int) (4.0f + iconSize), 0, (int) (half - 8.0f - iconSize), icon,
                      juce::Justification::centredLeft, 1);

    // User line, right half.
    g.setFont (parent->recentsNameFont);
    g.setColour (textColour.withAlpha ((juce::uint8) 0xcc));
    g.drawImageWithin (personImage, (int) half, 0, icon, icon, fill);
    g.drawFittedText (info.userName, (int) (half + iconSize), 0, (int) (half - 4.0f - iconSize), icon,
                      juce::Justification::centredLeft, 1);

    // Information line.
    g.setFont (parent->recentsInfoFont);
    g.setColour (textColour.withAlpha ((juce::uint8) 0x80));
    g.drawFittedText (recentInfoText (info), 14, icon, textWidth - 24, (int) (0.4f * (float) height),
                      juce::Justification::centredTop, 1);

    // (A row too low for a strip draws no remove icon.)
    if (removeImage != nullptr && removeStrip > 0)
    {
        const float strip = (float) removeStrip;
        removeImage->drawWithin (g, { (float) textWidth + 0.15f * strip, 0.5f * (float) height - 0.3f * strip, 0.6f * strip, 0.6f * strip },
                                 fill, 0.9f);
    }

    removeEdge = textWidth;
    lastRowWidth = width;
}

void ConnectView::RecentsListModel::listBoxItemClicked (int rowNumber, const juce::MouseEvent& e)
{
    if (! juce::isPositiveAndBelow (rowNumber, recents.size()))
        return;

    if (e.x <= removeEdge)
    {
        // A copy: connecting may reload the list this record lives in.
        const auto info = recents.getReference (rowNumber);
        parent->connectWithInfo (info, false);
    }
    else
    {
        removeRow (rowNumber);
    }
}

void ConnectView::RecentsListModel::returnKeyPressed (int rowNumber)
{
    if (! juce::isPositiveAndBelow (rowNumber, recents.size()))
        return;

    const auto info = recents.getReference (rowNumber);
    parent->connectWithInfo (info, false);
}

void ConnectView::RecentsListModel::deleteKeyPressed (int rowNumber)
{
    if (juce::isPositiveAndBelow (rowNumber, recents.size()))
        removeRow (rowNumber);
}

juce::String ConnectView::RecentsListModel::getNameForRow (int rowNumber)
{
    // No name for a row past the end (the framework's own default would invent "Row N").
    if (! juce::isPositiveAndBelow (rowNumber, recents.size()))
        return {};
    return recents.getReference (rowNumber).groupName;
}

void ConnectView::RecentsListModel::removeRow (int rowNumber)
{
    if (! juce::isPositiveAndBelow (rowNumber, recents.size()))
        return;

    parent->processor.removeRecentServerConnectionInfo (rowNumber);
    parent->updateRecents();
}

void ConnectView::updateRecents()
{
    processor.getRecentServerConnectionInfos (recentsModel.recents);
    if (recentsListBox != nullptr)
    {
        recentsListBox->updateContent();
        recentsListBox->deselectAllRows();
    }
}
