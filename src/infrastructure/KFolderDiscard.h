#pragma once
// Deletes a folder tree of ours in a folder other users may write to.
//
// Deleting by path there is unsafe: between a check and the deletion the
// name can be swapped for a symbolic link, and the deletion then follows it
// into somebody else's files. So the folder is first moved (rename moves a
// link, never what it points to) into a fresh private folder beside it, and
// only there deleted, through descriptors and calls that never follow a link.

#include <QString>

// Discards the folder aName in aParent. Only a real folder owned by this user
// is touched; a link, a file or another user's folder under that name is left
// where it is. False when nothing was discarded or the tree could not be
// deleted completely (what could not be deleted stays in a hidden
// "<aName>.discard-XXXXXX" folder beside it).
bool KDiscardFolder(const QString &aParent, const QString &aName);
