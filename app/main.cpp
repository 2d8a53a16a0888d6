// Program entry.
int KalmioMain(int argc, char *argv[]);

int main(int argc, char *argv[])
{
    // The program's exit status is whatever KalmioMain returns, passed on unchanged.
    return KalmioMain(argc, argv);
}
