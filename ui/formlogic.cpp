#include "ui/formlogic.h"

#include <cstdlib>
#include <filesystem>
#include <system_error>

namespace {

std::string countOf(std::size_t n, std::string_view singular, std::string_view plural)
{
    return std::to_string(n) + ' ' + std::string(n == 1 ? singular : plural);
}

}  // namespace

std::string defaultOutputFolder()
{
#ifdef _WIN32
    return "c:\\";
#else
    const char *home = std::getenv("HOME");
    return home != nullptr && *home != '\0' ? std::string(home) : std::string("/");
#endif
}

std::string readStartupDir()
{
    std::error_code error;
    const std::filesystem::path current = std::filesystem::current_path(error);
    if (error)
        return std::string();
    // The path's own encoding (UTF-16 on Windows) never reaches a narrow
    // string through the system's code page.
    const std::u8string text = current.u8string();
    return std::string(text.begin(), text.end());
}

std::string trimControlChars(std::string_view path)
{
    const auto isTrimmed = [](char c) { return static_cast<unsigned char>(c) <= 32; };
    while (!path.empty() && isTrimmed(path.front()))
        path.remove_prefix(1);
    while (!path.empty() && isTrimmed(path.back()))
        path.remove_suffix(1);
    return std::string(path);
}

std::string outputFolderAfterChoice(std::string_view current, std::string_view selectedPathName)
{
    std::string trimmed = trimControlChars(selectedPathName);
    return trimmed.empty() ? std::string(current) : trimmed;
}

tarn2lumora::ConversionResult runConversion(const std::string &inputField,
                                            const std::string &outputField,
                                            const std::string &startupDir,
                                            tarn2lumora::ProcessLauncher &launcher)
{
    tarn2lumora::ConversionRequest request;
    request.input_path = inputField;
    request.output_folder = outputField;
    request.startup_dir = startupDir;
    return tarn2lumora::RunConversion(request, launcher);
}

std::string conversionSummary(const tarn2lumora::ConversionResult &result,
                              std::string_view outputFolder)
{
    const std::string games = countOf(static_cast<std::size_t>(result.games_written()),
                                      "game", "games");
    const std::string warnings = countOf(static_cast<std::size_t>(result.warning_count),
                                         "warning", "warnings");
    const std::string written = games + " written into " + std::string(outputFolder) + ", "
        + warnings;
    if (result.ok())
        return written;
    if (result.games_written() == 0)
        return "Conversion failed: " + result.error.message();
    return "Conversion stopped after " + written + ": " + result.error.message();
}

std::string warningLines(const tarn2lumora::ConversionResult &result)
{
    std::string lines;
    for (const std::string &warning : result.warnings) {
        if (!lines.empty())
            lines += '\n';
        lines += warning;
    }
    return lines;
}
