// The program the layer link checks link each layer of the console library into, whole.
int main() { return 0; }
