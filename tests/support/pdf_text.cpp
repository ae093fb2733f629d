/*
 * Starts pdfinfo or pdftotext as a child process and parses its standard output. The public
 * functions share one helper, which blocks until the tool ends and turns a failed start, a
 * timeout, a crash or a non-zero exit code into an empty text and a false flag. The page count and
 * the word boxes are then picked out by regular expressions.
 */
#include "pdf_text.h"

#include <QProcess>
#include <QRegularExpression>
#include <QStringList>

namespace heliodex::test {

namespace {

// Runs a poppler tool; its standard output, or nothing when it fails.
QString run(const QString& program, const QStringList& args, bool* ok) {
    QProcess p;
    p.start(program, args);
    *ok = p.waitForFinished(300000) && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
    return *ok ? QString::fromUtf8(p.readAllStandardOutput()) : QString();
}

}  // namespace

int pdf_pages(const QString& pdf) {
    bool ok = false;
    const auto m = QRegularExpression(R"(Pages:\s+(\d+))").match(run("pdfinfo", {pdf}, &ok));
    return ok && m.hasMatch() ? m.captured(1).toInt() : -1;
}

QString pdf_text(const QString& pdf, int first, int last, bool layout) {
    QStringList args;
    if (layout) args << "-layout";
    if (first > 0) args << "-f" << QString::number(first);
    if (last > 0) args << "-l" << QString::number(last);
    // The dash makes pdftotext write to standard output, which run() collects.
    args << pdf << "-";
    bool ok = false;
    return run("pdftotext", args, &ok);
}

std::vector<PdfWord> pdf_words(const QString& pdf, int page) {
    bool ok = false;
    const QString page_text = QString::number(page);
    const QString html = run("pdftotext", {"-bbox", "-f", page_text, "-l", page_text, pdf, "-"}, &ok);
    std::vector<PdfWord> out;
    static const QRegularExpression word(
        R"re(<word xMin="([\d.]+)" yMin="([\d.]+)" xMax="([\d.]+)" yMax="([\d.]+)">([^<]*)</word>)re");
    for (auto it = word.globalMatch(html); it.hasNext();) {
        const auto m = it.next();
        const QPointF top_left(m.captured(1).toDouble(), m.captured(2).toDouble());
        const QPointF bottom_right(m.captured(3).toDouble(), m.captured(4).toDouble());
        QString text = m.captured(5);
        // The ampersand is decoded last: decoded first, an escaped "&amp;lt;" would end as "<"
        // instead of "&lt;".
        text.replace("&lt;", "<").replace("&gt;", ">").replace("&quot;", "\"").replace("&amp;", "&");
        out.push_back({text, QRectF(top_left, bottom_right)});
    }
    return out;
}

}  // namespace heliodex::test
