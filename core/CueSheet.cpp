// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026 Ozvenka developers
#include "CueSheet.h"

#include "FileAccess.h"
#include "HotKeys.h"
#include "MediaScan.h"

namespace ozv {

namespace {
QString unplayableLine(const QString& file, const QString& reason)
{
    return QStringLiteral("; ") + readableName(lastComponent(file)) +
           QStringLiteral(" \u2013 nelze přehrát: ") + reason + u'\n';
}

QString otherKindLines(const QStringList& files)
{
    QString out;
    for (const QString& file : files)
        out += unplayableLine(file, QStringLiteral("přehrávají se jen soubory WAV a MP3"));
    return out;
}
} // namespace

QString cueSheet(const QString& folder, const PlayableCheck& playable,
                 const std::function<bool(const QString&)>& showable,
                 const std::function<QString(const QString&)>& notes)
{
    const QString base = normalizeFolder(folder);
    QString out = QStringLiteral("[Sounds]\n");
    // Sound files of kinds that are not played, by group: named where their group is listed.
    std::vector<MediaGroup> others = scanBoard(base, kOtherSoundExtensions);
    auto takeOthers = [&others](const QString& groupFolder) {
        for (auto it = others.begin(); it != others.end(); ++it)
            if (it->folder == groupFolder) {
                QStringList files = std::move(it->files);
                others.erase(it);
                return files;
            }
        return QStringList();
    };
    int counter = 0;
    for (const MediaGroup& g : scanBoard(base, kSoundExtensions)) {
        out += QStringLiteral("# ") + g.caption() + u'\n';
        for (const QString& file : g.files) {
            QString reason;
            if (playable && !playable(file, &reason)) {
                out += unplayableLine(file, reason);
                continue;
            }
            const QString key =
                counter < kHotKeyCount ? QString(kHotKeyAlphabet.at(counter)) : QStringLiteral("-");
            ++counter;
            out += key + u'\t' + captionOf(baseNameOf(file)) + u'\t' +
                   readableName(lastComponent(file));
            if (const QString note = notes ? notes(file) : QString(); !note.isEmpty())
                out += u'\t' + note;
            out += u'\n';
        }
        out += otherKindLines(takeOthers(g.folder));
    }
    for (const MediaGroup& g : others) // groups with no played sound at all
        out += QStringLiteral("# ") + g.caption() + u'\n' + otherKindLines(g.files);
    out += QStringLiteral("[Pictures]\n");
    counter = 0;
    for (const MediaGroup& g : scanBoard(base, kPictureExtensions)) {
        out += QStringLiteral("# ") + g.caption() + u'\n';
        bool first = true;
        for (const QString& file : g.files) {
            // As on the board: the first picture of a group takes the group's F-key, and a
            // picture that cannot be decoded then drops out, its F-key with it.
            QString key = QStringLiteral("-");
            if (first && counter < 12) key = QStringLiteral("F%1").arg(++counter);
            first = false;
            if (showable && !showable(file)) continue;
            out += key + u'\t' + captionOf(baseNameOf(file)) + u'\t' +
                   readableName(lastComponent(file)) + u'\n';
        }
    }
    return out;
}

} // namespace ozv
