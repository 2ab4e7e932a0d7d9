// The nodes of the application tree: labels and groups, kept sorted.

#include "shell/Kovra.Launcher.MenuModel.h"

#include <algorithm>

// ---------------------------------------------------------------- TKTreeNode

TKTreeNodePtr TKTreeNode::Create(const QString &aText, int aImageIndex, const TKApplicationGroupPtr &aGroup)
{
    auto node = std::make_shared<TKTreeNode>();
    node->FText = aText;
    node->FImageIndex = aImageIndex;
    node->FSelectedIndex = aImageIndex;
    node->FGroup = aGroup;
    return node;
}

void TKTreeNode::Touch() { ++FRevision; }

void TKTreeNode::SetImages(int aImageIndex)
{
    FImageIndex = aImageIndex;
    FSelectedIndex = aImageIndex;
    Touch();
}

void TKTreeNode::SetExpanded(bool aValue)
{
    if (FExpanded != aValue) {
        FExpanded = aValue;
        Touch();
    }
}

int TKTreeNode::AddSorted(const TKTreeNodePtr &aNode)
{
    // After the equal ones, as a sorted tree view adds them. Ignoring ASCII
    // case, as the category entries of the menu: the same order in every
    // locale.
    auto pos = std::upper_bound(FChildren.begin(), FChildren.end(), aNode,
                                [](const TKTreeNodePtr &a, const TKTreeNodePtr &b) {
                                    return KSortedTextLess(a->FText, b->FText);
                                });
    const int index = int(pos - FChildren.begin());
    FChildren.insert(index, aNode);
    Touch();
    return index;
}

void TKTreeNode::ClearChildren()
{
    FChildren.clear();
    Touch();
}
