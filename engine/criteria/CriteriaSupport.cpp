/*
 * Answers the criteria model's questions about dates, file kinds and names by passing them to the
 * shared QVDateUtilities and QVFilesUtilities objects, keeping no state of its own.
 */
#include "engine/criteria/CriteriaSupport.h"

#include "core/files/QVFilesUtilities.h"
#include "core/ui_text/NaturalLanguageDateParser.h"
#include "core/ui_text/QVDateUtilities.h"

namespace criteria_support {
namespace {

// The selector is a QVFileKinds member that picks the list, so images and music share this one
// path. The codes are copied by iterator, their number coming from the range itself.
QVector<uint32_t> typeCodes(QVFileKinds::ListSelector selector)
{
    qint32 count = 0;
    const auto codes = QVFilesUtilities::sharedControl().typesFormattedToCheckWithSelector(selector, &count);
    return QVector<uint32_t>(codes.begin(), codes.end());
}

}  // namespace

uint32_t dayStartOfDateString(const QString& text)
{
    QVDateUtilities& dates = QVDateUtilities::sharedControl();
    const std::optional<QDateTime> parsed = dateWithNaturalLanguageString(text, dates.localeDateDict());
    // Writers store only valid dates; anything else stands for the fallback day.
    const QDateTime date = parsed ? *parsed : dates.wrongDate();
    // convertDateOfCurrFile takes Mac time, hence the conversion first; the fallback day goes
    // through the same step as a parsed one.
    return dates.convertDateOfCurrFile(QVDateUtilities::macTimeFromDateTime(date));
}

QVector<uint32_t> imageTypeCodes() { return typeCodes(&QVFileKinds::allImagesTypes); }
QVector<uint32_t> musicTypeCodes() { return typeCodes(&QVFileKinds::allMusicTypes); }

QStringList imageExtensions()
{
    return QVFilesUtilities::sharedControl().extensionsFormattedToCheckWithSelector(&QVFileKinds::allImagesExtensions);
}

QStringList musicExtensions()
{
    return QVFilesUtilities::sharedControl().extensionsFormattedToCheckWithSelector(&QVFileKinds::allMusicExtensions);
}

QString normalizeString(const QString& text) { return QVFilesUtilities::sharedControl().normalizeString(text); }

}  // namespace criteria_support
