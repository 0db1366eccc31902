// clang-format off
// (a student's own layout, as handed in)
#include "buscar.h"
#include <pthread.h>
#include <cstdint>
// Eight threads scan ascending slices of the masks 1..2^n - 1; the first non-zero x in slice order
// is the smallest mask whose values sum to zero. If a thread can't start, the others are joined
// and one scan covers everything.
typedef std::uint64_t U;
struct R{const std::int32_t*a;int n;U l,h,x;};
static U f(const std::int32_t*a,int n,U l,U h){for(U m=l;l&&m>=l&&m<=h;m++){long long s=0;for(int i=0;i<n&&i<64;i++)if(m>>i&1)s+=a[i];if(!s)return m;if(m==h)break;}return 0;}
static void*g(void*p){R*r=(R*)p;r->x=f(r->a,r->n,r->l,r->h);return 0;}
std::uint64_t buscar(const std::int32_t a[],std::int32_t n){
 U t=n<=0?0:n>63?~U(0):(U(1)<<n)-1,q=t/8,e=t%8,s=1;R r[8];pthread_t p[8];int k=0;
 for(;k<8;k++){U z=q+(U(k)<e);r[k]={a,n,s,s+z-1,0};s+=z;if(pthread_create(p+k,0,g,r+k))break;}
 for(int i=0;i<k;i++)pthread_join(p[i],0);
 if(k<8)return f(a,n,1,t);
 for(int i=0;i<8;i++)if(r[i].x)return r[i].x;
 return 0;
}
