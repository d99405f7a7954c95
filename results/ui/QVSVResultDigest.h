#pragma once
#include <QByteArray>
#include <QString>

class QVSVBasketCntrl;
class QVSVFoundItemsController;

// A digest of what a saved result of a window holds: its title, every found item's place in its group,
// its flag and label, and every basket's kind, totals and hand-picked items. Two equal digests mean a
// save would write the same document again. Read without touching the disk (the window's thread).
QByteArray resultContentDigest(const QString& title, const QVSVFoundItemsController& items,
                               const QVSVBasketCntrl* baskets);
