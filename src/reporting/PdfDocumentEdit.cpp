#include "PdfDocumentEdit.h"
#include <qpdf/QPDF.hh>
#include <qpdf/QPDFObjectHandle.hh>
#include <qpdf/QPDFPageDocumentHelper.hh>
#include <qpdf/QPDFPageObjectHelper.hh>
#include <qpdf/QPDFWriter.hh>
#include <cerrno>
#include <cstdio>
#include <cstring>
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

void setInfo(QPDF& doc, const DocumentEdit& edit)
{
    QPDFObjectHandle trailer = doc.getTrailer();
    QPDFObjectHandle info = trailer.getKey("/Info");
    if (!info.isDictionary()) {
        info = doc.makeIndirectObject(QPDFObjectHandle::newDictionary());
        trailer.replaceKey("/Info", info);
    }
    if (!edit.author.empty())
        info.replaceKey("/Author", QPDFObjectHandle::newUnicodeString(edit.author));
    if (!edit.subject.empty())
        info.replaceKey("/Subject", QPDFObjectHandle::newUnicodeString(edit.subject));
}

} // namespace

void rewritePdf(const std::string& input, int output, const DocumentEdit& edit)
{
    QPDF doc;
    doc.processFile(input.c_str());
    if (edit.recode)
        recodePictures(doc, edit);
    setInfo(doc, edit);
    // The writer closes the stream it is given: it gets a descriptor of its own.
    const int fd = ::dup(output);
    FILE* stream = fd < 0 ? nullptr : ::fdopen(fd, "wb");
    if (!stream) {
        if (fd >= 0)
            ::close(fd);
        throw std::runtime_error(std::strerror(errno));
    }
    QPDFWriter out(doc);
    out.setOutputFile("informe.pdf", stream, true);
    // The painted streams are already compressed: copied as they are, not
    // inflated and deflated again (which was a fifth of a long export).
    out.setDecodeLevel(qpdf_dl_none);
    out.write();
}

} // namespace vreport::pdfedit
