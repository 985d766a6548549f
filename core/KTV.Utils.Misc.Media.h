#pragma once

// Pictures (download, thumbnails, JPEG streams), sounds and the screen
// scale. The picture functions use QImage only and may run on any thread.

#include "core/KTV.Classes.h"
#include "core/KTV.Utils.Misc.Net.h"

#include <QImage>
#include <QString>

namespace KTV::Media {

// Downloads URL (processing events while it waits) into ABitmap and makes
// a thumbnail of it (height 70 when Height <= 0). False on any error. URL
// and every redirect are fetched only when IsFetchableURL holds for them
// with AOrigin; an ad's picture address is aoAd, the default.
bool DownloadJPGToBitmap(const QString& URL, QImage& ABitmap, int Height, int Width,
                         TAddressOrigin AOrigin = aoAd);
// Replaces Bit by a JPEG-compressed (quality 50) thumbnail that fits into
// Width x Height keeping its aspect ratio; a size <= 0 does not limit.
void ResizeBitmap(QImage& Bit, int Height, int Width);
// A Width x Height JPEG (quality 70) at AStream's position: background
// A9A9A9 (AIsDark) or white, the whole picture fitted and centred with the
// fast (non-smoothing) scaling. The stream's position is 0 afterwards.
// Throws Exception when the picture cannot be encoded (size <= 0).
void ResizeBitmapToJPGStream(const QImage& Bit, TMemoryStream& AStream, int Height, int Width, bool AIsDark);
// The stream begins with "BM" / with FF D8 FF. Both rewind the stream.
bool IsBMP(TMemoryStream& Stream);
bool IsJPEG(TMemoryStream& Stream);

// Starts playing a sound and returns at once: with ARessource the name is
// taken in the resources "Sounds" folder, otherwise AFileName is a full
// path. A missing or unreadable file plays nothing.
void PlaySound(const QString& AFileName, bool ARessource);
// The primary screen's device pixel ratio; 1.0 without a GUI application.
double GetScreenScale();

}  // namespace KTV::Media
