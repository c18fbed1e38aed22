// Compiles nothing of its own: the target exists to build the test programs' precompiled
// headers once, for all of them (see tests/support/CMakeLists.txt).
int main()
{
    return 0;
}
