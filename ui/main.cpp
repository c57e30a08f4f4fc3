#include <memory>

#include "engine/process.h"
#include "ui/Unit1.h"

int main(int argc, char *argv[])
{
    // Closing the terminal or killing the window ends a running
    // deciphering program too.
    tarn2lumora::PrepareProcessSignals();
    Application app(argc, argv);
    return app.run([&app] {
        auto window = std::make_unique<TForm1>();
        window->takeArguments(app.arguments());
        return window;
    });
}
