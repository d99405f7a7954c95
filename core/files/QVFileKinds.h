#pragma once
#include "platform/catalog.h"
#include "platform/launchservices.h"

#include <QString>
#include <QStringList>
#include <QVariantMap>

#include <vector>

// The vocabulary of file kinds: the fixed lists of type codes and extensions that make up the kinds
// image, movie, music and text, their text forms, the check of a list typed by the user, the kind
// tests on a type code and an extension, and the grouping of types and extensions under kind names.
//
// List texts: a type list is codes between single quotes joined by commas ("'AIFC','AIFF'"), an
// extension list is extensions between double quotes joined by commas ("\"aif\",\"aiff\"").
// Keeps no state; safe on any thread.
class QVFileKinds {
public:
    // One of the list operations below, handed to the conversions.
    using ListSelector = QString (QVFileKinds::*)() const;

    // Where the user may type a list, these words stand for the image and the music lists.
    static const QString kImagesListKeyword;  // "Images"
    static const QString kSongsListKeyword;   // "Songs"
    // Keys of an entry of kindNamesWithTypes().
    static const QString kKindTypesKey;       // "types"
    static const QString kKindExtensionsKey;  // "extensions"

    QString allImagesTypes() const;
    QString allImagesExtensions() const;
    QString allImagesForContentCheckTypes() const;
    QString allImagesContentCheckExtensions() const;
    QString allMoviesTypes() const;
    QString allMoviesExtensions() const;
    QString allMusicTypes() const;
    QString allMusicExtensions() const;
    QString allTextTypes() const;
    QString allTextExtensions() const;

    // The codes of a type list, one per item in order; typesCount receives their number.
    std::vector<pl::OSType> typesFormattedToCheckWithSelector(ListSelector selector, qint32* typesCount) const;
    // The bare extensions of an extension list, in order.
    QStringList extensionsFormattedToCheckWithSelector(ListSelector selector) const;
    // Whether a typed list is well formed (kindOFType: true for a type list, false for an extension list).
    // "Images" and "Songs" are replaced in `list` by the list they stand for. itemsCount receives the
    // number of items.
    bool typesInStringAreRigth(QString& list, bool kindOFType, qint32* itemsCount) const;

    // Kind tests: true when the type code is one of the kind's codes or the extension (exact, case
    // counts) one of its extensions. A null extension only tests the code.
    bool isImage(pl::OSType type, const QString& extension) const;
    bool isFont(pl::OSType type, const QString& extension) const;
    bool isText(pl::OSType type, const QString& extension) const;
    bool isHtml(pl::OSType type, pl::OSType creator, const QString& extension) const;
    bool isAACFile(pl::OSType type, const QString& extension) const;
    bool isMP3File(pl::OSType type, const QString& extension) const;
    bool isMediaSound(pl::OSType type, const QString& extension) const;
    bool isMediaItem(pl::OSType type, const QString& extension) const;
    bool isMovieItem(pl::OSType type, const QString& extension) const;

    // Whether an item is one the user works with (not a hidden file, not a system file of the Finder).
    bool itemIsRightForUser(pl::CatalogInfo catalogInfo, const QString& itemName) const;

    // The types and extensions of two lists grouped by kind name: kind name -> {"types": [quoted codes],
    // "extensions": [bare extensions]} (QStringList values). orderedResult, when given, receives each
    // kind name once, in the order met. Folder types and unknown kinds are left out.
    QVariantMap kindNamesWithTypes(const QString& types, const QString& extensions,
                                   QStringList* orderedResult = nullptr) const;

    // The file name, without its extension, of the application with this creator ("'ABCD'"); "" when none.
    QString applicationNameWithCreator(const QString& creator) const;
};
