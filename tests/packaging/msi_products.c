/* msi_products {UPGRADE-CODE}
 *
 * Lists the Windows Installer products installed with this upgrade code, one
 * line each: "{PRODUCT-CODE} VERSION". The packaging tests use it to see that
 * an upgrade leaves exactly one product registered, and which version. */
#include <windows.h>
/* msi.h needs the types windows.h defines. */
#include <msi.h>
#include <stdio.h>

int wmain(int argc, wchar_t **argv) {
  if (argc != 2) {
    fputs("usage: msi_products {UPGRADE-CODE}\n", stderr);
    return 2;
  }
  for (DWORD index = 0;; index++) {
    wchar_t product[39];
    UINT status = MsiEnumRelatedProductsW(argv[1], 0, index, product);
    if (status == ERROR_NO_MORE_ITEMS) return 0;
    if (status != ERROR_SUCCESS) {
      fprintf(stderr, "MsiEnumRelatedProductsW: error %u\n", status);
      return 1;
    }
    wchar_t version[64];
    DWORD size = sizeof version / sizeof version[0];
    status = MsiGetProductInfoW(product, INSTALLPROPERTY_VERSIONSTRING, version,
                                &size);
    if (status != ERROR_SUCCESS) {
      fprintf(stderr, "MsiGetProductInfoW: error %u\n", status);
      return 1;
    }
    printf("%ls %ls\n", product, version);
  }
}
