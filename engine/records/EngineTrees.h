#pragma once
#include "platform/fileref.h"

#include <QString>
#include <QVariant>
#include <cstdint>
#include <vector>

// The small trees and queues beside the duplicate tree.

// Deletes every node of a tree linked by left and right, without recursion: identifiers and names often
// come sorted, which makes these unbalanced trees as deep as they are large.
template <class Node>
void deleteBinaryTree(Node* root)
{
    std::vector<Node*> pending;
    if (root)
        pending.push_back(root);
    while (!pending.empty()) {
        Node* node = pending.back();
        pending.pop_back();
        if (node->left)
            pending.push_back(node->left);
        if (node->right)
            pending.push_back(node->right);
        delete node;
    }
}

// Links nodes already sorted by their key, each key once, into a balanced tree and answers its root:
// a lookup then meets log n nodes whatever order the nodes came in.
template <class Node>
Node* balancedBinaryTree(const std::vector<Node*>& sorted, size_t first, size_t last)
{
    if (first >= last)
        return nullptr;
    const size_t middle = first + (last - first) / 2;
    Node* node = sorted[middle];
    node->left = balancedBinaryTree(sorted, first, middle);
    node->right = balancedBinaryTree(sorted, middle + 1, last);
    return node;
}

// A node of the tree of library-owned files, ordered by name without regard to case.
struct FSRefTree {
    pl::FSRef ref;
    QString name;
    FSRefTree* left = nullptr;
    FSRefTree* right = nullptr;
};

// Maps a library item's identifier to the location label of the playlist or album that holds it.
struct IdsTree {
    int32_t identifier = 0;
    int16_t label = 0;
    IdsTree* left = nullptr;
    IdsTree* right = nullptr;
};

// The excluded items of one location; count 0 with a null array excludes nothing.
struct ExcludedInfo {
    pl::FSRef* excluded = nullptr;
    int32_t count = 0;
    // The device of the walk's root. A volume's walk stays on it (mounts below are other volumes); a
    // folder's walk leaves it only into another listed volume, never into the kernel's file systems.
    uint64_t rootDevice = 0;
    bool isVolume = false;
};

// A cell of the queue of Aperture image files between the Aperture workers and the search thread.
struct FSRefArrayCStyle {
    pl::FSRef ref;
    int32_t label = 0;     // location label, used as a 16-bit label
    QString imageInfo;     // the image's identifier text
    FSRefArrayCStyle* next = nullptr;
};
