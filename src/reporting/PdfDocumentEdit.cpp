#include "PdfDocumentEdit.h"
#include <qpdf/QPDF.hh>
#include <qpdf/QPDFObjectHandle.hh>
#include <qpdf/QPDFPageDocumentHelper.hh>
#include <qpdf/QPDFPageObjectHelper.hh>
#include <qpdf/QPDFWriter.hh>
#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <stdexcept>
#include <unistd.h>

namespace vreport::pdfedit {

namespace {

// The names of the XObjects a page draws, in drawing order.
class DrawnObjects : public QPDFObjectHandle::ParserCallbacks
{
public:
    std::vector<std::string> names;
    void handleObject(QPDFObjectHandle object) override
    {
        if (object.isName())
            last_ = object.getName();
        else if (object.isOperator() && object.getOperatorValue() == "Do" && !last_.empty())
            names.push_back(last_);
    }
    void handleEOF() override {}

private:
    std::string last_;
};

// Each JPEG picture a page draws, matched in drawing order with the
// pictures the report put there, is offered to the recoder; pictures stored
// losslessly stay as they are.
void recodePictures(QPDF& doc, const DocumentEdit& edit)
{
    const auto pages = QPDFPageDocumentHelper(doc).getAllPages();
    for (std::size_t p = 0; p < pages.size() && p < edit.picturesPerPage.size(); ++p) {
        const std::size_t drawn = edit.picturesPerPage[p];
        if (drawn == 0)
            continue;
        QPDFPageObjectHelper page = pages[p];
        auto images = page.getImages();
        DrawnObjects order;
        page.parseContents(&order);
        std::size_t next = 0;
        for (const std::string& name : order.names) {
            const auto it = images.find(name);
            if (it == images.end())
                continue;
            if (next >= drawn)
                break;
            const std::size_t nth = next++;
            QPDFObjectHandle stream = it->second;
            QPDFObjectHandle dict = stream.getDict();
            if (!dict.getKey("/Filter").isNameAndEquals("/DCTDecode"))
                continue;
            const StoredPicture stored{int(dict.getKey("/Width").getIntValue()),
                                       int(dict.getKey("/Height").getIntValue()),
                                       dict.getKey("/ColorSpace").isNameAndEquals("/DeviceGray")};
            const std::optional<std::string> jpeg = edit.recode(p, nth, stored);
            if (!jpeg)
                continue;
            stream.replaceStreamData(*jpeg, QPDFObjectHandle::newName("/DCTDecode"), QPDFObjectHandle::newNull());
            dict.replaceKey("/BitsPerComponent", QPDFObjectHandle::newInteger(8));
        }
    }
}

// The document information as it will stand: the painted one (title,
// creator, dates) with the author and subject added.
QPDFObjectHandle completedInfo(QPDFObjectHandle info, const DocumentEdit& edit)
{
    if (!info.isDictionary())
        info = QPDFObjectHandle::newDictionary();
    if (!edit.author.empty())
        info.replaceKey("/Author", QPDFObjectHandle::newUnicodeString(edit.author));
    if (!edit.subject.empty())
        info.replaceKey("/Subject", QPDFObjectHandle::newUnicodeString(edit.subject));
    return info;
}

void setInfo(QPDF& doc, const DocumentEdit& edit)
{
    QPDFObjectHandle trailer = doc.getTrailer();
    QPDFObjectHandle info = trailer.getKey("/Info");
    if (!info.isDictionary()) {
        info = doc.makeIndirectObject(QPDFObjectHandle::newDictionary());
        trailer.replaceKey("/Info", info);
    }
    completedInfo(info, edit);
}

bool drawsPictures(const DocumentEdit& edit)
{
    return edit.recode && std::any_of(edit.picturesPerPage.begin(), edit.picturesPerPage.end(), [](std::size_t n) {
               return n > 0;
           });
}

[[noreturn]] void systemError() { throw std::runtime_error(std::strerror(errno)); }

void writeAll(int fd, const char* data, std::size_t size)
{
    while (size > 0) {
        const ssize_t n = ::write(fd, data, size);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            systemError();
        data += n;
        size -= std::size_t(n);
    }
}

// Copies the file at `input` to `output` as it is; returns its size and
// its last byte.
std::pair<long long, char> copyFile(const std::string& input, int output)
{
    const int in = ::open(input.c_str(), O_RDONLY | O_CLOEXEC);
    if (in < 0)
        systemError();
    std::vector<char> buffer(1 << 18);
    long long size = 0;
    char last = '\n';
    for (;;) {
        const ssize_t n = ::read(in, buffer.data(), buffer.size());
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0) {
            const int error = errno;
            ::close(in);
            errno = error;
            systemError();
        }
        if (n == 0)
            break;
        writeAll(output, buffer.data(), std::size_t(n));
        size += n;
        last = buffer[std::size_t(n) - 1];
    }
    ::close(in);
    return {size, last};
}

// Where the last cross-reference section of the file starts: the number
// after the last "startxref".
long long lastCrossReference(const std::string& input)
{
    FILE* f = std::fopen(input.c_str(), "rb");
    if (!f)
        systemError();
    std::fseek(f, 0, SEEK_END);
    const long end = std::ftell(f);
    const long from = std::max(0L, end - 1024);
    std::fseek(f, from, SEEK_SET);
    std::string tail(std::size_t(end - from), '\0');
    const std::size_t got = std::fread(tail.data(), 1, tail.size(), f);
    std::fclose(f);
    tail.resize(got);
    const std::size_t at = tail.rfind("startxref");
    if (at == std::string::npos)
        throw std::runtime_error("the PDF has no cross-reference section");
    return std::stoll(tail.substr(at + 9));
}

// The painted file unchanged, followed by an update that holds only the new
// document information: one object, its cross-reference entry and a
// trailer pointing back at the painted one. libqpdf reads the trailer and
// the information only, so that a long report is never held whole.
void appendInfo(const std::string& input, int output, const DocumentEdit& edit)
{
    QPDF doc;
    doc.processFile(input.c_str());
    QPDFObjectHandle trailer = doc.getTrailer();
    QPDFObjectHandle painted = trailer.getKey("/Info");
    const long long size = trailer.getKey("/Size").getIntValue();
    // The information keeps its object number when it had one of its own.
    const QPDFObjGen id = painted.isIndirect() ? painted.getObjGen() : QPDFObjGen(int(size), 0);
    QPDFObjectHandle info = completedInfo(painted.isDictionary() ? painted.shallowCopy() : painted, edit);
    const long long previous = lastCrossReference(input);

    const auto [length, last] = copyFile(input, output);
    std::string update = last == '\n' || last == '\r' ? "" : "\n";
    const long long objectAt = length + (long long)update.size();
    update += std::to_string(id.getObj()) + " " + std::to_string(id.getGen()) + " obj\n" + info.unparseResolved()
              + "\nendobj\n";
    const long long xrefAt = length + (long long)update.size();
    char entry[21];
    std::snprintf(entry, sizeof entry, "%010lld %05d n\r\n", objectAt, id.getGen());
    update += "xref\n" + std::to_string(id.getObj()) + " 1\n" + entry;
    update += "trailer\n<< /Size " + std::to_string(std::max<long long>(size, id.getObj() + 1)) + " /Root "
              + trailer.getKey("/Root").unparse() + " /Info " + std::to_string(id.getObj()) + " "
              + std::to_string(id.getGen()) + " R /Prev " + std::to_string(previous);
    if (trailer.hasKey("/ID"))
        update += " /ID " + trailer.getKey("/ID").unparse();
    update += " >>\nstartxref\n" + std::to_string(xrefAt) + "\n%%EOF\n";
    writeAll(output, update.data(), update.size());
}

// The whole document read and written again: pictures are re-encoded.
void rewriteWhole(const std::string& input, int output, const DocumentEdit& edit)
{
    QPDF doc;
    doc.processFile(input.c_str());
    recodePictures(doc, edit);
    setInfo(doc, edit);
    // The writer closes the stream it is given: it gets a descriptor of its own.
    const int fd = ::dup(output);
    FILE* stream = fd < 0 ? nullptr : ::fdopen(fd, "wb");
    if (!stream) {
        if (fd >= 0)
            ::close(fd);
        systemError();
    }
    QPDFWriter out(doc);
    out.setOutputFile("informe.pdf", stream, true);
    // The painted streams are already compressed: copied as they are, not
    // inflated and deflated again (which was a fifth of a long export).
    out.setDecodeLevel(qpdf_dl_none);
    out.write();
}

}   // namespace

void rewritePdf(const std::string& input, int output, const DocumentEdit& edit)
{
    if (drawsPictures(edit))
        rewriteWhole(input, output, edit);
    else
        appendInfo(input, output, edit);
}

}   // namespace vreport::pdfedit
