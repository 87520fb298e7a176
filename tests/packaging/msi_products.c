/* msi_products {UPGRADE-CODE}
 *
 * Lists the Windows Installer products installed with this upgrade code, one
 * line each, the fields separated by tabs:
 *
 *   {PRODUCT-CODE}  VERSION  INSTALL-LOCATION  PRODUCT-ICON
 *
 * the last two as the installed-programs entry shows them (the install
 * folder, and the icon file Windows Installer keeps for it). The packaging
 * tests use it to see that an upgrade leaves exactly one product registered,
 * which version, and what its entry shows. */
#include <windows.h>
/* msi.h needs the types windows.h defines. */
#include <msi.h>
#include <stdio.h>

/* Writes one property of the product after a tab; an unknown or empty one
 * as nothing. Returns 0, or 1 when the query fails otherwise. */
static int printProperty(const wchar_t *product, const wchar_t *property) {
  wchar_t value[1024];
  DWORD size = sizeof value / sizeof value[0];
  UINT status = MsiGetProductInfoW(product, property, value, &size);
  if (status == ERROR_UNKNOWN_PROPERTY) value[0] = L'\0';
  else if (status != ERROR_SUCCESS) {
    fprintf(stderr, "MsiGetProductInfoW %ls: error %u\n", property, status);
    return 1;
  }
  printf("\t%ls", value);
  return 0;
}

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
    printf("%ls", product);
    if (printProperty(product, INSTALLPROPERTY_VERSIONSTRING) ||
        printProperty(product, INSTALLPROPERTY_INSTALLLOCATION) ||
        printProperty(product, INSTALLPROPERTY_PRODUCTICON))
      return 1;
    printf("\n");
  }
}
