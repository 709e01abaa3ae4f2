// A page printed as a person prints it: by headless Chromium to PDF, then
// read back with the PDF tools (Debian package poppler-utils) as its
// number of pages, its text and an image of it.
#pragma once

#include <sys/wait.h>

#include <cstdlib>
#include <optional>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "kit/files.h"
#include "kit/programs.h"

namespace aud::test {

struct Printed {
    std::optional<std::string> missing;  // what is not installed, and its package
    std::string error;                   // a failure to print or read the PDF
    int pages = 0;
    std::string paper;        // as pdfinfo names the page size: "A4", "letter"
    std::string text;         // as pdftotext gives it, in reading order
    std::string layout_text;  // the same, laid out as on the page
    bool blank = true;        // no ink at all, or nothing but ink
};

// The output of `command`, run in `dir`; empty with `failed` set when it fails.
inline std::string output_of(const TempDir& dir, const std::string& command, bool& failed)
{
    const ProgramRun run = run_shell_in(dir, command);
    failed = failed || run.status != 0;
    return run.out;
}

// Whether a greyscale PGM image holds both ink and paper.
inline bool inked_and_white(const std::string& pgm)
{
    std::istringstream in(pgm);
    std::string magic;
    int width = 0;
    int height = 0;
    int most = 0;
    in >> magic >> width >> height >> most;
    in.get();
    const std::string pixels = pgm.substr(static_cast<std::size_t>(in.tellg()));
    if (magic != "P5" || most != 255 || pixels.size() != static_cast<std::size_t>(width) * height) {
        return false;
    }
    bool ink = false;
    bool white = false;
    for (const char pixel : pixels) {
        const auto grey = static_cast<unsigned char>(pixel);
        ink = ink || grey < 128;
        white = white || grey >= 128;
    }
    return ink && white;
}

// `html` printed on `paper` (A4 or letter; -: as the page says) in `dir`.
inline Printed print_page(const TempDir& dir, const std::string& html, const std::string& paper)
{
    Printed printed;
    for (const char* tool : {"pdfinfo", "pdftotext", "pdftoppm"}) {
        if (!installed(tool)) {
            printed.missing = std::string(tool) + " is not installed (Debian package poppler-utils)";
            return printed;
        }
    }
    write_file(dir / "page.html", html);
    const std::string command = "TMPDIR='" + dir.path().string() + "' sh '" PRINT_CHECK_SCRIPT "' '" +
                                (dir / "page.html").string() + "' " + paper + " '" + (dir / "page.pdf").string() +
                                "' 2> '" + (dir / "print.log").string() + "'";
    const int raw = std::system(command.c_str());
    const int status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
    if (status == 77) {
        printed.missing = "chromium is not installed (Debian package chromium)";
        return printed;
    }
    if (status != 0) {
        printed.error = read_file(dir / "print.log");
        return printed;
    }
    bool failed = false;
    const std::string info = output_of(dir, "pdfinfo page.pdf", failed);
    printed.text = output_of(dir, "pdftotext -enc UTF-8 page.pdf -", failed);
    printed.layout_text = output_of(dir, "pdftotext -enc UTF-8 -layout page.pdf -", failed);
    output_of(dir, "pdftoppm -r 30 -gray -singlefile page.pdf image", failed);
    if (failed) {
        printed.error = "the PDF tools could not read the PDF";
        return printed;
    }
    std::smatch pages;
    if (std::regex_search(info, pages, std::regex("Pages:\\s+([0-9]+)"))) {
        printed.pages = std::stoi(pages[1]);
    }
    std::smatch size;
    if (std::regex_search(info, size, std::regex("Page size:[^\n(]*\\(([^)]+)\\)"))) {
        printed.paper = size[1];
    }
    printed.blank = !inked_and_white(read_file(dir / "image.pgm"));
    return printed;
}

// The answers of criteria 1 to 11 on a printed page, as laid out: the text
// after the last wide gap of the line each criterion's number begins,
// between the headings "Criteria" and "Result".
inline std::vector<std::string> criteria_answers(const std::string& layout_text)
{
    std::vector<std::string> answers;
    std::istringstream lines(layout_text);
    bool within = false;
    const std::regex row(R"(\s*([0-9]+)\s+.*\S\s{2,}(\S(.*\S)?)\s*)");
    for (std::string line; std::getline(lines, line);) {
        if (line.starts_with("Criteria")) {
            within = true;
            continue;
        }
        if (line.starts_with("Result")) {
            break;
        }
        std::smatch m;
        if (within && std::regex_match(line, m, row) && std::stoul(m[1]) == answers.size() + 1) {
            answers.push_back(m[2]);
        }
    }
    return answers;
}

}  // namespace aud::test
