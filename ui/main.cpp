#include <memory>

#include "ui/Unit1.h"

int main(int argc, char *argv[])
{
    Application app(argc, argv);
    return app.run([] { return std::make_unique<TForm1>(); });
}
