#pragma once
// The one place that touches libqpdf. Its headers do not build as C++20
// under clang, so this file and its source use the standard library only:
// no Qt and no project header reaches them, and the source is compiled as
// C++17.
#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace vreport::pdfedit {

// A JPEG-compressed picture as the document stores it.
struct StoredPicture
{
    int width = 0;
    int height = 0;
    bool grey = false;
};

// The JPEG that replaces the nth picture drawn on a page (both from 0), or
// nothing to leave the stored one.
using PictureRecoder =
    std::function<std::optional<std::string>(std::size_t page, std::size_t nth, const StoredPicture& stored)>;

struct DocumentEdit
{
    std::string author;   // UTF-8; empty: left out
    std::string subject;
    // How many pictures the report draws on each page, in page order.
    std::vector<std::size_t> picturesPerPage;
    PictureRecoder recode;
};

// Writes the PDF at `input` with the edit applied to the open descriptor
// `output` (which stays open). Without pictures to re-encode the painted
// file is copied as it is and the information appended as an update to it;
// otherwise the whole document is read and written again. Throws
// std::exception on a document it cannot read or write.
void rewritePdf(const std::string& input, int output, const DocumentEdit& edit);

}   // namespace vreport::pdfedit
