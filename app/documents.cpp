/*
 * Opens program files handed over as URLs. The controller turns the URL into a path, gets the type
 * name from the file itself and lets a new document pass the path to the main window. Its document
 * list decides the route of a request: an empty list leads to opening the file, a filled one to
 * closing all documents. Both routes take their documents off the list, while the caller's shared
 * pointer keeps the returned one alive.
 */
#include "app/documents.h"

#include <algorithm>
#include <cctype>

#include "app/main_window_functions.h"
#include "files/program_file.h"
#include "platform/log/debug_log.h"
#include "platform/toolbox/file_manager.h"

namespace q7n::app {
namespace {

// A file URL's path ("file:///a%20b" gives "/a b"); any other text is taken as a path already.
std::string pathOfURL(const std::string& url) {
    constexpr std::string_view scheme = "file://";
    if (url.compare(0, scheme.size(), scheme) != 0) return url;
    std::string path;
    for (std::size_t i = scheme.size(); i < url.size(); ++i) {
        // Only a percent sign with two hex digits after it is decoded; "%zz" or a "%4" at the end
        // is copied as it stands. The casts are needed because isxdigit is undefined for negative
        // char values.
        if (url[i] == '%' && i + 2 < url.size() && std::isxdigit(static_cast<unsigned char>(url[i + 1])) &&
            std::isxdigit(static_cast<unsigned char>(url[i + 2]))) {
            // Each escape gives one byte, so "%20" adds a space and "%C3%A9" adds the two UTF-8
            // bytes of one letter. The digits were checked above, so stoi cannot throw.
            path += char(std::stoi(url.substr(i + 1, 2), nullptr, 16));
            // Together with the loop's own step this passes both digits, so decoded text is not
            // decoded again: "%2541" gives "%41".
            i += 2;
        } else {
            path += url[i];
        }
    }
    return path;
}

} // namespace

std::string documentTypeOfFile(const std::string& path) {
    FSSpec spec{};
    // A path that makeSpec turns down gets the empty type, just like a file of a foreign type.
    if (fm::makeSpec(path, &spec) != noErr) return {};
    switch (checkFileType(&spec)) {
    case kProgramTypeQ7D2:
        return std::string(kDocumentTypes[0]);
    case kProgramTypeQ7D3:
        return std::string(kDocumentTypes[1]);
    case kProgramTypeQ7D4:
        return std::string(kDocumentTypes[2]);
    case kProgramTypeQ7D5:
        return std::string(kDocumentTypes[3]);
    case kProgramTypeQ7D6:
        return std::string(kDocumentTypes[4]);
    default:
        return {};
    }
}

bool MQ7N_Document::readFromFile(const std::string& fileName, std::string_view typeName) {
    // Checked first, so that a refused type leaves fileName_ unchanged and opens nothing.
    if (std::find(std::begin(kDocumentTypes), std::end(kDocumentTypes), typeName) == std::end(kDocumentTypes))
        return false;
    fileName_ = fileName;
    open_In_FullPath(fileName.c_str());
    return true;
}

std::optional<std::vector<unsigned char>> MQ7N_Document::dataOfType(std::string_view) const {
    return std::nullopt;
}

std::shared_ptr<MQ7N_Document> myDocumentController::openDocumentWithContentsOfURL(const std::string& url,
                                                                                   bool display,
                                                                                   std::string* error) {
    if (!documents_.empty()) {
        // This copy must come before the closing, which drops the list's own reference and could
        // destroy the document.
        std::shared_ptr<MQ7N_Document> kept = documents_.front();
        closeAllDocuments(CloseAllContext{url, display});
        return kept;
    }
    std::shared_ptr<MQ7N_Document> opened = openThroughFramework(url, error);
    // Taken off so that the next request finds the list empty and opens its file instead of
    // closing all. After a failed open the list may be empty, and front() must not be called then.
    if (!documents_.empty()) removeDocument(documents_.front().get());
    return opened;
}

void myDocumentController::documentControllerDidCloseAll(bool, const CloseAllContext&) {
    DebugPrintfWithTime("%s", __func__);
}

void myDocumentController::addDocument(std::shared_ptr<MQ7N_Document> document) {
    // Null is ignored, so the list's entries always point to a document.
    if (document) documents_.push_back(std::move(document));
}

// Compares by identity and removes every entry of that object; null or an unlisted document
// removes nothing.
void myDocumentController::removeDocument(const MQ7N_Document* document) {
    std::erase_if(documents_, [document](const auto& d) { return d.get() == document; });
}

void myDocumentController::closeAllDocuments(const CloseAllContext& context) {
    // The documents hold no data of their own, so each one may close without a question.
    documents_.clear();
    // The list is already empty when an override of the callback runs.
    documentControllerDidCloseAll(true, context);
}

std::shared_ptr<MQ7N_Document> myDocumentController::openThroughFramework(const std::string& url,
                                                                          std::string* error) {
    const std::string path = pathOfURL(url);
    const std::string type = documentTypeOfFile(path);
    if (type.empty()) {
        // The caller may pass null for error when it needs no reason.
        if (error) *error = "not a document of this application: " + path;
        return nullptr;
    }
    auto document = std::make_shared<MQ7N_Document>();
    if (!document->readFromFile(path, type)) {
        if (error) *error = "cannot read " + path;
        return nullptr;
    }
    // Added only after the read succeeded, so a failed open leaves the list as it was.
    addDocument(document);
    return document;
}

} // namespace q7n::app
