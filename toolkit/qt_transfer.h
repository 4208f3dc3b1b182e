#pragma once
// Internal to the toolkit's sources: the engine's drag-and-drop and clipboard data in the
// toolkit's terms (transfer.h), and back.

#include <QMimeData>
#include <memory>

#include "transfer.h"

// Everything the data carries under the conventions of transfer.h; the picture's bytes are
// fetched here, so this is for the moment of a drop or a paste.
TTransferData transfer_of(const QMimeData& mime);

// Whether the data may carry something transfer_of finds, judged without fetching a picture's
// bytes: for a drag that is still moving.
bool may_carry(const QMimeData& mime);

// The data as a program would offer it: files and URLs as text/uri-list (files also as plain
// text paths when nothing else is), a picture's bytes under their type, a decoded picture as
// an image.
std::unique_ptr<QMimeData> mime_of(const TTransferData& data);
