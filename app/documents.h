// The documents of the application framework. The program files handed to the application (the
// five program file types) open in the main window; the document object holds no data of its
// own, and the controller keeps at most one of them.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace q7n::app {

// The document type names the application accepts, one per program file type.
inline constexpr std::string_view kDocumentTypes[] = {"Q7N DATA2", "Q7N DATA3", "Q7N DATA4", "Q7N DATA5",
                                                      "Q7N DATA6"};

// The document type of a file: "Q7N DATA2" to "Q7N DATA6" by its program file type ('Q7D2' to
// 'Q7D6', from the Finder information or, without it, from the file's format word); empty for
// any other file.
std::string documentTypeOfFile(const std::string& path);

class MQ7N_Document {
public:
    MQ7N_Document() = default;
    virtual ~MQ7N_Document() = default;
    MQ7N_Document(const MQ7N_Document&) = delete;
    MQ7N_Document& operator=(const MQ7N_Document&) = delete;

    // With one of the five document types: opens the file in the main window and answers true;
    // any other type answers false.
    bool readFromFile(const std::string& fileName, std::string_view typeName);
    // Nothing: the document holds no data to write.
    std::optional<std::vector<unsigned char>> dataOfType(std::string_view typeName) const;

    const std::string& fileName() const { return fileName_; }

private:
    std::string fileName_;
};

// What a close-all request carries to its callback.
struct CloseAllContext {
    std::string absoluteURL;
    bool display = false;
};

class myDocumentController {
public:
    myDocumentController() = default;
    virtual ~myDocumentController() = default;
    myDocumentController(const myDocumentController&) = delete;
    myDocumentController& operator=(const myDocumentController&) = delete;

    // With a document already open: keeps that first document, asks to close all documents
    // (the callback below gets the URL and the display flag) and returns the kept one. With none
    // open: opens the file through the framework, takes the new document off the list again and
    // returns it; nothing when it could not be opened (error says why).
    std::shared_ptr<MQ7N_Document> openDocumentWithContentsOfURL(const std::string& url, bool display,
                                                                 std::string* error);
    // The callback of the close-all request: only logs its name.
    virtual void documentControllerDidCloseAll(bool didCloseAll, const CloseAllContext& context);

    // The framework's side.
    const std::vector<std::shared_ptr<MQ7N_Document>>& documents() const { return documents_; }
    void addDocument(std::shared_ptr<MQ7N_Document> document);
    void removeDocument(const MQ7N_Document* document);
    // Closes every document, then calls the callback with whether all closed.
    void closeAllDocuments(const CloseAllContext& context);
    // Makes a document of the file's type, reads the file into it and adds it to the list.
    std::shared_ptr<MQ7N_Document> openThroughFramework(const std::string& url, std::string* error);

private:
    std::vector<std::shared_ptr<MQ7N_Document>> documents_;
};

} // namespace q7n::app
