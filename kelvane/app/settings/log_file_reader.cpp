/*
 * Turns the log on disk into levelled lines in one synchronous pass. loadLogLines picks a notice,
 * a tail read or a whole read, and a short present file is topped up from the rotated one. The
 * joined text is split oldest first, because a line without a head takes its level from the head
 * before it, and only then reversed. filterLogLines and logLevelColor work on the finished lines
 * and never touch the file. No state is kept between calls, so each load starts afresh.
 */
#include "kelvane/app/settings/log_file_reader.h"

#include <algorithm>

#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QStringDecoder>

#include "common/logger/logger.h"

namespace {

// Case does not matter here: "warning" and "WARNING" both give warning. An unknown word falls
// through to debug instead of failing.
LogViewerLevel levelOfWord(const QString& word) {
  const QString upper = word.toUpper();
  if (upper == QLatin1String("SEVERE") || upper == QLatin1String("SHOUT")) return LogViewerLevel::error;
  if (upper == QLatin1String("WARNING")) return LogViewerLevel::warning;
  if (upper == QLatin1String("INFO")) return LogViewerLevel::info;
  return LogViewerLevel::debug;
}

std::vector<LogLine> single(QString text, LogViewerLevel level, bool pinned = false) {
  return {LogLine{std::move(text), level, pinned}};
}

// The last `limit` bytes, decoded with replacement characters and without the partial
// first line; none when positioning or reading fails.
std::optional<QString> readTail(QFile& file, qint64 length, qint64 limit = logTailLimitBytes) {
  // Callers pass a length above the limit, so the position is positive: 300000 bytes with a limit
  // of 204800 start at 95200.
  if (!file.seek(length - limit)) return std::nullopt;
  const QByteArray bytes = file.read(limit);
  if (file.error() != QFileDevice::NoError) return std::nullopt;
  // The cut may fall inside a multi-byte character, so decoding errors are tolerated here and not
  // checked.
  QStringDecoder decoder(QStringDecoder::Utf8);
  QString text = decoder.decode(bytes);
  // Without any line break the whole text is kept, as there is no later line to start from.
  const qsizetype firstBreak = text.indexOf(QLatin1Char('\n'));
  if (firstBreak >= 0) text.remove(0, firstBreak + 1);
  return text;
}

// The end of the log's previous file (the logger's first old file after a rotation), at
// most `budget` bytes of it, decoded leniently; empty when there is none or it cannot be
// read, since the present file's lines are shown either way.
QString previousFileTail(const QString& path, qint64 budget) {
  // The budget is what the present file leaves of the limit: 4800 bytes leave 200000, and exactly
  // 204800 leave 0, so the old file is not opened.
  if (budget <= 0) return {};
  QFile file(QString::fromStdString(rotatedLogFilePath(path.toStdString(), 1)));
  if (!file.open(QIODevice::ReadOnly)) return {};
  const qint64 length = file.size();
  if (length > budget) return readTail(file, length, budget).value_or(QString());
  const QByteArray bytes = file.readAll();
  if (file.error() != QFileDevice::NoError) return {};
  QStringDecoder decoder(QStringDecoder::Utf8);
  QString text = decoder.decode(bytes);
  // Without this break the last old line and the first present line would join into one.
  if (!text.isEmpty() && !text.endsWith(QLatin1Char('\n'))) text += QLatin1Char('\n');
  return text;
}

}  // namespace

std::optional<LogViewerLevel> logHeadLevel(const QString& line) {
  // The lazy first group stops at the earliest "] [WORD] [", so "[10:00] [WARNING] [net] lost"
  // captures WARNING. The pattern is built once, since it runs for every line.
  static const QRegularExpression levelPattern(QStringLiteral("^\\[.*?\\] \\[(\\w+)\\] \\["));
  const QRegularExpressionMatch match = levelPattern.match(line);
  if (!match.hasMatch()) return std::nullopt;
  return levelOfWord(match.captured(1));
}

Result<std::vector<LogLine>> loadLogLines(const std::optional<QString>& path, const LogNoticeTexts& texts) {
  // Pinned, so that it stays visible whichever level is selected; the other notices are filtered
  // by their own level.
  if (!path || path->isEmpty()) return single(texts.consoleOnly, LogViewerLevel::info, true);
  const QFileInfo info(*path);
  if (!info.isFile()) return single(texts.missingFile + QLatin1Char('\n') + *path, LogViewerLevel::warning);

  QFile file(*path);
  if (!file.open(QIODevice::ReadOnly)) {
    return makeInternalError("Cannot open " + path->toStdString() + ": " + file.errorString().toStdString());
  }
  const qint64 length = file.size();
  QString text;
  if (length > logTailLimitBytes) {
    std::optional<QString> tail = readTail(file, length);
    file.close();
    // A failed tail read is still a successful load with one error line, unlike a failed whole
    // read below.
    if (!tail) return single(texts.tailUnreadable, LogViewerLevel::error);
    text = std::move(*tail);
  } else {
    const QByteArray bytes = file.readAll();
    // The error state is taken before close(), which can clear it.
    const bool readFailed = file.error() != QFileDevice::NoError;
    const QString readError = file.errorString();
    file.close();
    if (readFailed) return makeInternalError("Cannot read " + path->toStdString() + ": " + readError.toStdString());
    QStringDecoder decoder(QStringDecoder::Utf8);
    text = decoder.decode(bytes);
    if (decoder.hasError()) return makeInternalError("Invalid UTF-8 in " + path->toStdString());
    // Shortly after a rotation the present file holds few lines: the rest of the tail
    // comes from the end of the previous file.
    text = previousFileTail(*path, logTailLimitBytes - length) + text;
  }

  if (text.trimmed().isEmpty()) return single(texts.empty, LogViewerLevel::info);

  // Lines ahead of the first head count as info. For example, a SEVERE head, "at f" and an INFO
  // head get error, error, info, and are returned as the INFO line, "at f", the SEVERE line.
  std::vector<LogLine> lines;
  LogViewerLevel running = LogViewerLevel::info;
  for (const QString& piece : text.split(QLatin1Char('\n'))) {
    if (const std::optional<LogViewerLevel> head = logHeadLevel(piece)) running = *head;
    lines.push_back(LogLine{piece, running, false});
  }
  std::reverse(lines.begin(), lines.end());
  return lines;
}

std::vector<LogLine> filterLogLines(const std::vector<LogLine>& lines, std::optional<LogViewerLevel> level) {
  if (!level) return lines;
  std::vector<LogLine> shown;
  for (const LogLine& line : lines) {
    // The level must match exactly; it is no threshold, so choosing warning hides errors.
    if (line.pinned || line.level == *level) shown.push_back(line);
  }
  return shown;
}

QColor logLevelColor(LogViewerLevel level) {
  switch (level) {
    case LogViewerLevel::debug: return QColor(0xFF888888);
    case LogViewerLevel::info: return QColor(0xFFFFFFFF);
    case LogViewerLevel::warning: return QColor(0xFFFFDD55);
    case LogViewerLevel::error: return QColor(0xFFFF4444);
  }
  return QColor(0xFFFFFFFF);
}
