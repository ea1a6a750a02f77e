// Stands in for a host executable: all that is asked of it is its file version.
int main() { return 0; }
