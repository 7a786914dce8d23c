// Linked with the whole of one layer's library and only the layers below it:
// the link fails when the layer uses anything of a layer above it.
int main()
{
    return 0;
}
